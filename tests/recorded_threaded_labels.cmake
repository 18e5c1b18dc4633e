# Read by ctest after the discovered tests: the threaded program's runs of
# the recorded runs carry the label "recorded" beside "threaded".
foreach(form portable avx2 avx512)
  set_tests_properties(Forms/ForcedForm.RecordedRunsAreUnchanged/${form}
                       PROPERTIES LABELS "threaded;recorded")
endforeach()
set_tests_properties(KernelFormChoice.UnknownFormIsNotedAndTheRunUnchanged
                     PROPERTIES LABELS "threaded;recorded")
