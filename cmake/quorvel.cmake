# One leaf folder of src/ is one library target, declared here:
#
#   quorvel_add_library(<name> QT_FREE|QT|WIDGETS [DEPENDS <targets>...] SOURCES <files>...)
#
# QT_FREE targets build without Qt (and without moc); QT links Qt Core and D-Bus but no
# widgets; WIDGETS links Qt Widgets. Every target sees src/ as its include root, so
# includes are written with their folder ("core/protocol/frames.h").
function(quorvel_add_library name)
    cmake_parse_arguments(L "QT_FREE;QT;WIDGETS" "" "DEPENDS;SOURCES" ${ARGN})
    add_library(${name} STATIC ${L_SOURCES})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${L_DEPENDS})
    if(L_QT_FREE)
        set_target_properties(${name} PROPERTIES AUTOMOC OFF)
    elseif(L_QT)
        target_link_libraries(${name} PUBLIC Qt6::Core Qt6::DBus)
    elseif(L_WIDGETS)
        target_link_libraries(${name} PUBLIC Qt6::Widgets)
    else()
        message(FATAL_ERROR "quorvel_add_library(${name}): say QT_FREE, QT or WIDGETS")
    endif()
endfunction()

# quorvel_add_test(<name> SOURCES <files...> LIBS <targets...> [GUI])
# One test program per group of related cases; ctest runs each program once.
function(quorvel_add_test name)
    cmake_parse_arguments(T "GUI" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE ${T_LIBS} quorvel_test_support GTest::gtest
                          Threads::Threads)
    if(T_GUI)
        target_link_libraries(${name} PRIVATE Qt6::Widgets Qt6::Test quorvel_gui_test_main)
    else()
        target_link_libraries(${name} PRIVATE GTest::gtest_main)
        set_target_properties(${name} PROPERTIES AUTOMOC OFF)
    endif()
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES TIMEOUT 600)
endfunction()
