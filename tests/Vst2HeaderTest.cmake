# Cross-check of our VST2 interface header against fst-dev's clean-room header.
# Included from tests/CMakeLists.txt after find_package(GTest) and include(GoogleTest).
# Needs Debian's fst-dev (apt-get install fst-dev) for pluginterfaces/fst/fst.h.

find_path(CORVANE_FST_INCLUDE_DIR pluginterfaces/fst/fst.h)
if(NOT CORVANE_FST_INCLUDE_DIR)
    message(FATAL_ERROR "vst2_header_test needs pluginterfaces/fst/fst.h: apt-get install fst-dev")
endif()

add_executable(vst2_header_test ${CMAKE_CURRENT_LIST_DIR}/Vst2HeaderTest.cpp)
target_compile_features(vst2_header_test PRIVATE cxx_std_17)
# Ours must come first: the system's pluginterfaces/vst2.x is fst's by default.
target_include_directories(vst2_header_test BEFORE PRIVATE ${PROJECT_SOURCE_DIR}/plugin/vst2sdk)
target_include_directories(vst2_header_test SYSTEM PRIVATE ${CORVANE_FST_INCLUDE_DIR})
# fst.h carries #warning notes to its own authors; GCC cannot silence them by pragma.
target_compile_options(vst2_header_test PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-cpp>)
target_link_libraries(vst2_header_test PRIVATE GTest::gtest_main)
gtest_discover_tests(vst2_header_test NO_PRETTY_VALUES)
