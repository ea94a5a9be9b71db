// The sweeps' bindings: a sweep timed here (of int32 values on the kernels,
// of other values on the generic sort), one of samples given, the ks a
// sweep takes, and the settings and provenance every timed call of the
// package builds.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include "Bindings.h"
#include "Convert.h"
#include "Results.h"
#include "setsort/analysis.h"
#include "setsort/runs.h"

namespace setsort::python {

namespace {

// An array of int64, uint64, float32 or float64 as typed values.
TypedValues typed_of(const py::array& a) {
    const auto copy = [&](auto* type) -> TypedValues {
        using T = std::remove_pointer_t<decltype(type)>;
        const T* data = static_cast<const T*>(a.data());
        return std::vector<T>(data, data + a.size());
    };
    const char kind = a.dtype().kind();
    if (kind == 'f') return a.itemsize() == 4 ? copy(static_cast<float*>(nullptr)) : copy(static_cast<double*>(nullptr));
    if (a.itemsize() != 8) throw py::type_error("sweep_typed takes int64, uint64, float32 or float64");
    return kind == 'i' ? copy(static_cast<std::int64_t*>(nullptr)) : copy(static_cast<std::uint64_t*>(nullptr));
}

// The progress a sweep shows: ksweep's line on sys.stderr (True), the
// package's adapter of the user's callable, or none (None).
std::function<void(const SweepProgress&)> progress_of(const py::object& progress) {
    if (py::isinstance<py::bool_>(progress) && progress.cast<bool>()) {
        // The progress line, in ksweep's words, on sys.stderr: through the
        // samples and the null's shuffles.
        return [](const SweepProgress& p) {
            const py::gil_scoped_acquire gil;
            const py::object err = py::module_::import("sys").attr("stderr");
            err.attr("write")("\rsetsort.sweep: " + progress_text(p) + "\x1b[K");
            err.attr("flush")();
        };
    }
    if (progress.is_none()) return {};
    // Copies of the settings are made and dropped without the GIL (a size
    // sweep copies them per size): they share one reference to the
    // callable, taken and let go here, with the GIL.
    const auto callable = std::make_shared<py::object>(progress);
    // It is the package's adapter, which gives the user's callable what it
    // takes of each event: a sample's, or the null's shuffles.
    return [callable](const SweepProgress& p) {
        const py::gil_scoped_acquire gil;
        (*callable)(p.round, p.rounds, p.k, p.ns_left / 1e9, p.shuffle, p.shuffles);
    };
}

// The result of a timed sweep of data, with its saved run.
py::dict timed_result(const SetSweep& swept, const std::string& call, const SweepSettings& settings,
                      const DataSource& data, const MachineState& started) {
    py::dict result = sweep_result(swept);
    result["document"] = document_of(call_provenance(call, settings, data, started), settings, {swept});
    return result;
}

// The sweep of samples given, [kernel][trial][k], of the kernels named.
py::dict samples_result(const std::vector<int>& data, SweepSettings settings, const std::vector<std::string>& kernels,
                        const std::vector<KernelSamples>& samples, const std::string& call) {
    settings.kernels.clear();
    for (const std::string& name : kernels) {
        const std::optional<Kernel> kernel = kernel_named(name);
        if (!kernel) throw py::value_error("kernel names are avx512, avx2, plain or literal, not '" + name + "'");
        settings.kernels.push_back(*kernel);
    }
    try {
        const SetSweep swept = without_gil([&] { return sweep_of_samples(1, data, settings, samples); });
        py::dict result = sweep_result(swept);
        SweepSettings saved = settings;
        saved.repeat = swept.rounds;
        saved.trials = swept.trials;
        result["document"] =
            document_of(call_provenance(call, settings, values_source(std::span<const int>(data))), saved, {swept});
        return result;
    } catch (const std::invalid_argument& e) {
        throw py::value_error(std::string(e.what()).substr(std::string("setsort::sweep_of_samples: ").size()));
    }
}

}  // namespace

Provenance call_provenance(const std::string& call, const SweepSettings& settings, const DataSource& data,
                           const std::optional<MachineState>& started) {
    RunOrigin origin;
    origin.program = "setsort (Python)";
    origin.command = {call};
    for (const Kernel kernel : settings.kernels) origin.kernels.emplace_back(kernel_name(kernel));
    origin.threads = settings.threads;
    origin.seed = settings.seed;
    origin.data = data;
    origin.started = started;
    return provenance_of(std::move(origin));
}

std::string document_of(const Provenance& provenance, const SweepSettings& settings, std::vector<SetSweep> sweeps,
                        std::vector<SizePoint> sizes) {
    return run_json(saved_run(provenance, settings, std::move(sweeps), std::move(sizes)), python_advice);
}

SweepRequest request_of(const std::vector<int>& ks, int repeat, const std::vector<std::string>& kernels,
                        const std::string& statistic, int shuffles, Kernel chosen, int trials, std::uint32_t seed,
                        int jobs, bool stable) {
    SweepRequest request;
    for (const int k : ks) request.ks.ranges.push_back({k, k, 1});
    request.repeat = repeat;
    request.trials = trials;
    for (const std::string& name : kernels) request.kernels.push_back(kernel_of(name, chosen));
    if (request.kernels.empty()) request.kernels.push_back(chosen);
    const std::optional<Statistic> s = statistic_named(statistic);
    if (!s) throw py::value_error("statistic must be 'median' or 'min', not '" + statistic + "'");
    request.statistic = *s;
    request.shuffles = shuffles;
    request.seed = seed;
    request.jobs = jobs;
    request.stable = stable;
    return request;
}

SweepSettings settings_of(const SweepRequest& request, long long n, const py::object& progress) {
    SweepSettings settings = sweep_settings(request, choose_ks(request.ks, n));
    settings.progress = progress_of(progress);
    settings.poll = interruptible();
    return settings;
}

void bind_sweeps(py::module_& m, Kernel chosen) {
    m.def("sweep", [chosen](const py::array_t<int, py::array::c_style>& values, const std::vector<int>& ks, int repeat,
                            const std::vector<std::string>& kernels, const std::string& statistic, int shuffles,
                            int trials, std::uint32_t seed, const py::object& progress, const std::string& call,
                            bool stable, int jobs, std::optional<int> reference) {
        const std::vector<int> data = values_of(values);
        SweepRequest request = request_of(ks, repeat, kernels, statistic, shuffles, chosen, trials, seed, jobs, stable);
        request.ks.reference = reference;
        const SweepSettings settings = settings_of(request, static_cast<long long>(data.size()), progress);
        const MachineState started = machine_state();
        const SetSweep swept = without_gil([&] { return sweep_set(1, data, settings); });
        return timed_result(swept, call, settings, values_source(std::span<const int>(data)), started);
    });

    // The sweep of values of another type, on the generic sort of that type.
    m.def("sweep_typed", [chosen](const py::array& values, const std::vector<int>& ks, int repeat,
                                  const std::string& statistic, int shuffles, int trials, std::uint32_t seed,
                                  const py::object& progress, const std::string& call, bool stable, int jobs,
                                  std::optional<int> reference) {
        const TypedValues typed = typed_of(values);
        SweepRequest request = request_of(ks, repeat, {}, statistic, shuffles, chosen, trials, seed, jobs, stable);
        request.ks.reference = reference;
        const SweepSettings settings = settings_of(request, static_cast<long long>(values.size()), progress);
        const MachineState started = machine_state();
        const SetSweep swept = without_gil([&] { return sweep_numbers(typed, settings); });
        return timed_result(swept, call, settings, values_source(typed), started);
    });

    m.def("sweep_samples", [](const py::array_t<int, py::array::c_style>& values, const std::vector<int>& ks,
                              const std::vector<std::string>& kernels, const std::string& statistic, int shuffles,
                              std::uint32_t seed, const std::vector<KernelSamples>& samples, const std::string& call,
                              std::optional<int> reference, std::optional<std::string> cost_model) {
        const std::vector<int> data = values_of(values);
        const SweepRequest request = request_of(ks, 1, {}, statistic, shuffles, Kernel::plain, 1, seed, 0, false);
        SweepSettings settings = settings_of(request, static_cast<long long>(data.size()), py::none());
        settings.reference_k = reference;  // Among the ks the samples are of, or refused.
        if (cost_model) settings.cost_model = cost_model_named(*cost_model);  // Checked by the caller.
        return samples_result(data, std::move(settings), kernels, samples, call);
    });

    // The ks of a range of a sweep of n values, as ksweep's ranges stop at n.
    m.def("ks_of_range", [](const std::tuple<long long, long long, long long>& range, long long n) {
        return ks_of_ranges({k_range_of(range)}, n).ks;
    });
    // Why count ks are too many, as ksweep refuses --k; None when they are not.
    m.def("k_count_refusal", [](long long count) {
        const std::optional<Refusal> refusal = refuse_k_count(count, "ks");
        return refusal ? py::object(py::str(refusal->why)) : py::object(py::none());
    });
}

}  // namespace setsort::python
