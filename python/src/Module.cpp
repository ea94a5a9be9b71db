// setsort._setsort, the extension under the setsort package: the counted
// hybrid sort of an array in place, and the analysis (expectations, levels,
// the sweep and best k against n), saved runs and charts, on arrays the
// package has already checked and converted. Every function calls the
// libraries' public API; nothing here sorts, times or judges on its own.
// Each area binds its own (Bindings.h).
#include <pybind11/pybind11.h>

#include <cstdlib>
#include <string>

#include "Bindings.h"
#include "setsort/hybrid_sort.h"

namespace setsort::python {

namespace {

// The kernel a call without one uses: SETSORT_SORT_PATH's, read once, at
// import; a setting this CPU cannot follow gets one RuntimeWarning.
Kernel kernel_at_import() {
    const char* setting = std::getenv("SETSORT_SORT_PATH");
    const KernelChoice choice = choose_kernel(setting);
    if (!choice.unknown.empty()) {
        const std::string warning = std::string("SETSORT_SORT_PATH=") + setting + " " + choice.unknown;
        if (PyErr_WarnEx(PyExc_RuntimeWarning, warning.c_str(), 1) != 0) throw py::error_already_set();
    }
    return choice.kernel;
}

}  // namespace

}  // namespace setsort::python

PYBIND11_MODULE(_setsort, m) {
    m.doc() = "The extension under the setsort package; use setsort's functions, which check their arguments.";
    m.attr("__version__") = SETSORT_VERSION;
    const setsort::Kernel chosen = setsort::python::kernel_at_import();
    m.attr("default_kernel") = setsort::kernel_name(chosen);
    setsort::python::bind_constants(m);
    setsort::python::bind_sort(m, chosen);
    setsort::python::bind_sweeps(m, chosen);
    setsort::python::bind_runs(m);
    setsort::python::bind_sizes(m, chosen);
    setsort::python::bind_charts(m);
}
