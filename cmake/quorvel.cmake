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

# quorvel_install_program(<target>)
# A program the package ships: installed into bin/ with its manual page, which must exist as
# packaging/man/<target>.1, and built knowing the project's version (QUORVEL_VERSION) for its
# --version. The install test checks every program declared here (packaging.cmake lists
# them once all folders are read).
include(GNUInstallDirs)
function(quorvel_install_program target)
    set(page ${PROJECT_SOURCE_DIR}/packaging/man/${target}.1)
    if(NOT EXISTS ${page})
        message(FATAL_ERROR "quorvel_install_program(${target}): no manual page ${page}")
    endif()
    target_compile_definitions(${target} PRIVATE QUORVEL_VERSION="${PROJECT_VERSION}")
    install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    quorvel_install_compressed(${page} ${CMAKE_INSTALL_MANDIR}/man1)
    set_property(GLOBAL APPEND PROPERTY QUORVEL_INSTALLED_PROGRAMS ${target})
endfunction()

# quorvel_install_compressed(<file> <destination>)
# Installs <file>.gz, compressed as Debian wants it (gzip -9, no name or time stamp, so the
# same page gives the same bytes). Compressed when CMake configures; an edit of the file
# configures again.
function(quorvel_install_compressed file destination)
    get_filename_component(name ${file} NAME)
    set(out ${CMAKE_BINARY_DIR}/compressed/${name}.gz)
    file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/compressed)
    execute_process(COMMAND gzip -9 -n -c ${file} OUTPUT_FILE ${out} RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "cannot compress ${file}")
    endif()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
    install(FILES ${out} DESTINATION ${destination})
endfunction()
