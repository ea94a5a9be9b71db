cmake_minimum_required(VERSION 3.25)
# Fails when LIBRARY defines a global symbol outside namespace setsort.
# Strong symbols must all be the project's; weak ones (the template
# instances of the standard library and of nlohmann's header-only JSON,
# which every user of them shares) may also be theirs. A shared library must export no more of setsort than its public
# headers declare: every exported name of setsort, demangled, must be one of
# the functions its public headers mark SETSORT_API (listed below, for
# libsetsort, libsetsort-analysis and libsetsort-runs).
# Run as: cmake -DNM=nm -DLIBRARY=libsetsort.a -P exported_symbols.cmake
set(shared FALSE)
if(LIBRARY MATCHES "\\.so(\\.|$)")
  set(shared TRUE)
  set(dynamic -D)
endif()
if(LIBRARY MATCHES "setsort-analysis[^/]*$")
  set(PUBLIC "^setsort::(count_sds|leaf_count|count_levels|tree_ranges|shape_name|shape_named|make_values|sweep_sizes|"
             "size_points|best_k_against_n|default_ks|fit_costs|sweep_set|split_groups|split_tree_lengths|least_work_point|"
             "every_group_k|exact_counts|sort_steps|step_kind_name|steps_json|fit_lg_n|sizes_text|size_kernels|LgNFit::|count_bounds|"
             "randomness_text|walk_text|progress_text|group_last_k|family_statistic|available_cpus|null_verdict|fastest_shares_text|band_runs|band_text|band_groups_text|time_stats|choose_band|statistic_name|"
             "statistic_named|unsteady|notch_half_width|unsampled|ks_in_ranges|refuse_k_count|choose_ks|sweep_settings|tally_split_tree|counts_at|null_for|shuffled_null|deviation|CostFit::|"
             "insertion_loop_ends|insertion_comparisons|key_counts_at|best_over_every_k|fewest_comparisons_point|"
             "edge_name|trial_wins|trials_won|group_shares|sweep_warnings|kernel_times_of|ks_text|trials_text|edge_text|disagreement_text|race_text|unsteady_text|"
             "sweep_of_samples|sweep_timed|stable_ranks|timed_name|ks_of_ranges|least_work_text|fewest_comparisons_text|fit_text|answers_text|fit_status_name|time_unit_for|format_duration|"
             "sweep_numbers|sweep_ranked_numbers|k_matters|k_matters_text|speedup|group_samples|t_975|log_notch|bounds_of_set|bounds_over_orders|"
             "distinct_orders|bounds_of_name|band_groups|unsteadiness|tally_for_sweep|some_value_repeats|cost_model_name|cost_model_named|cost_model_of|register_lanes|register_counts)")
elseif(LIBRARY MATCHES "setsort-runs[^/]*$")
  set(PUBLIC "^setsort::(run_json|run_from_json|saved_run|compare_runs|RunComparison::|KernelChange::|steps_json|"
             "values_sha256|values_source|provenance_of|this_machine|machine_state|end_machine_state|data_text|rounds_text|sweep_heading|"
             "timed_kernels|others_load)")
else()
  set(PUBLIC "^setsort::(hybrid_sort|kernel_supported|kernel_name|kernel_named|supported_kernels|"
             "supported_kernel_names|fastest_kernel|choose_kernel|SortScratch::|detail::sort_ints|Sha256::|sha256_hex|available_cpus|"
             "version\\(\\))")
endif()
string(REPLACE ";" "" PUBLIC "${PUBLIC}")
execute_process(COMMAND ${NM} --defined-only ${dynamic} ${LIBRARY}
  OUTPUT_VARIABLE listing RESULT_VARIABLE status)
execute_process(COMMAND ${NM} --defined-only -C ${dynamic} ${LIBRARY}
  OUTPUT_VARIABLE demangled_listing RESULT_VARIABLE demangled_status)
if(NOT status EQUAL 0 OR NOT demangled_status EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${LIBRARY}")
endif()
string(REPLACE ";" "," listing "${listing}")
string(REPLACE ";" "," demangled_listing "${demangled_listing}")
# Square brackets ("[abi:cxx11]") would hold list items together.
string(REPLACE "[" "(" demangled_listing "${demangled_listing}")
string(REPLACE "]" ")" demangled_listing "${demangled_listing}")
string(REPLACE "\n" ";" lines "${listing}")
string(REPLACE "\n" ";" demangled_lines "${demangled_listing}")
set(index -1)
set(bad "")
set(count 0)
foreach(line IN LISTS lines)
  math(EXPR index "${index} + 1")
  if(NOT line MATCHES "^[0-9a-f]* ([A-Za-z]) (.*)$")
    continue()
  endif()
  set(type ${CMAKE_MATCH_1})
  set(name "${CMAKE_MATCH_2}")
  # Lower-case types are local symbols, A the shared library's version node.
  if(type MATCHES "^[a-z]$" AND NOT type STREQUAL "u")
    continue()
  endif()
  if(type STREQUAL "A")
    continue()
  endif()
  # What a sanitizer adds beside each global (the asan preset builds one).
  if(name MATCHES "^_*(odr_asan|asan|ubsan|sancov)")
    continue()
  endif()
  # Mangled names: a vtable, typeinfo, guard variable or static local, then
  # the nested name with its qualifiers, then the first namespace.
  set(prefix "^_Z(T[VIST]|GV|Th[n0-9]*_|Tv[n0-9_]*_)?Z*N?[VKrO]*")
  if(name MATCHES "${prefix}7setsort")
    math(EXPR count "${count} + 1")
    list(GET demangled_lines ${index} demangled)
    string(REGEX REPLACE "^[0-9a-f]* [A-Za-z] " "" demangled "${demangled}")
    if(shared AND NOT demangled MATCHES "${PUBLIC}")
      string(APPEND bad "  ${type} ${name} ${demangled} (exported but not public)\n")
    endif()
    continue()
  endif()
  if(type MATCHES "^[WVu]$" AND (name MATCHES "${prefix}(St|S[absiod]|9__gnu_cxx|8nlohmann)" OR name MATCHES "^DW\\.ref\\."))
    continue()
  endif()
  string(APPEND bad "  ${type} ${name}\n")
endforeach()
if(count EQUAL 0)
  message(FATAL_ERROR "no setsort symbol found in ${LIBRARY}: is it the library?")
endif()
if(NOT bad STREQUAL "")
  message(FATAL_ERROR "${LIBRARY} defines global symbols outside namespace setsort:\n${bad}")
endif()
message(STATUS "${LIBRARY}: ${count} symbols, all in namespace setsort")
