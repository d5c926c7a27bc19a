# The filters' own units for the all-colours checks, once per version: "built"
# as the programs are (the loader picks the version), "baseline" and "avx2"
# each forced, compiled as the two versions of the clones are.
set(image_filter_builds)
foreach(filter grey keep_green)
  foreach(build built baseline avx2)
    image_filter_unit(${filter} ${build})
    list(APPEND image_filter_builds image_${filter}_filter_${build})
  endforeach()
endforeach()
