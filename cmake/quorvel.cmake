# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright (C) 2026 The ALTORA terminal suite developers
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
        target_precompile_headers(${name} REUSE_FROM quorvel_std_pch)
    elseif(L_QT)
        target_link_libraries(${name} PUBLIC Qt6::Core Qt6::DBus)
        target_precompile_headers(${name} REUSE_FROM quorvel_qt_pch)
    elseif(L_WIDGETS)
        target_link_libraries(${name} PUBLIC Qt6::Widgets)
        target_precompile_headers(${name} REUSE_FROM quorvel_widgets_pch)
    else()
        message(FATAL_ERROR "quorvel_add_library(${name}): say QT_FREE, QT or WIDGETS")
    endif()
endfunction()

# quorvel_add_precompiled_headers()
# The headers every source reads take half of its compile or more: the standard library's
# for the Qt-free libraries, Qt's for the others. The libraries of src/ reuse the precompiled
# headers of these targets, which build with the same flags (quorvel_add_library). A library
# that links more than its header target (Qt Network, D-Bus, GoogleTest) only defines more
# macros, which GCC and clang both accept; a mismatch would stop clang with an error and make
# GCC read the headers as text. Declared in the top folder, outside the layer tree of src/.
function(quorvel_add_precompiled_headers)
    set(source ${CMAKE_BINARY_DIR}/precompiled_headers.cpp)
    file(CONFIGURE OUTPUT ${source} CONTENT "// The targets build only their headers.\n")
    set(standard <algorithm> <array> <atomic> <chrono> <condition_variable> <cstddef>
                 <cstdint> <cstdio> <cstring> <deque> <functional> <map> <memory> <mutex>
                 <optional> <span> <string> <string_view> <thread> <utility> <vector>)
    add_library(quorvel_std_pch STATIC ${source})
    set_target_properties(quorvel_std_pch PROPERTIES AUTOMOC OFF)
    target_precompile_headers(quorvel_std_pch PRIVATE ${standard})
    if(NOT QUORVEL_GUI)
        return()
    endif()
    add_library(quorvel_qt_pch STATIC ${source})
    target_link_libraries(quorvel_qt_pch PRIVATE Qt6::Core Qt6::DBus)
    set_target_properties(quorvel_qt_pch PROPERTIES AUTOMOC OFF)
    target_precompile_headers(quorvel_qt_pch PRIVATE ${standard}
        <QByteArray> <QCoreApplication> <QDBusConnection> <QDBusConnectionInterface>
        <QDBusMessage> <QDBusReply> <QFile> <QHash> <QList> <QObject> <QString> <QStringList>
        <QTimer>)
    add_library(quorvel_widgets_pch STATIC ${source})
    target_link_libraries(quorvel_widgets_pch PRIVATE Qt6::Widgets)
    set_target_properties(quorvel_widgets_pch PROPERTIES AUTOMOC OFF)
    target_precompile_headers(quorvel_widgets_pch PRIVATE ${standard}
        <QAction> <QApplication> <QByteArray> <QCloseEvent> <QFile> <QFrame> <QGuiApplication>
        <QKeyEvent> <QLabel> <QMenu> <QMessageBox> <QMouseEvent> <QObject> <QPainter>
        <QPointer> <QProgressBar> <QPushButton> <QString> <QStringList> <QTimer> <QWidget>)
endfunction()

# Every test runs in a world of its own (tests/support/run-test): private HOME, XDG and
# temporary folders; with BUS a private session bus, with DISPLAY xvfb a private X server
# (otherwise Qt's offscreen platform and no display). The wrapper ends a test slightly before
# ctest's TIMEOUT, printing every thread's backtrace first.
#
# Each test has one kind, its first label: unit, widget, e2e, fuzz or bench. Without LABELS
# the folder says it (tests/e2e: e2e; tests/terminal, tests/console, tests/control: widget;
# the rest: unit). Without TIMEOUT the kind says it. Tests with BUS are also labelled bus,
# tests with DISPLAY xvfb x11. Sanitizer builds give every test three (address) or five
# (thread) times as long.
set(QUORVEL_TIMEOUT_unit 60)
set(QUORVEL_TIMEOUT_widget 120)
set(QUORVEL_TIMEOUT_e2e 300)
set(QUORVEL_TIMEOUT_fuzz 900)
set(QUORVEL_TIMEOUT_bench 120)
# ctest -j starts the costliest tests first. Until a build folder has timed a run of its own,
# the kind says it: the long ones, most of their time spent waiting, start first and overlap
# the many short ones, instead of running alone at the end. The fuzz runs, busy all the time,
# come last but one kind.
set(QUORVEL_COST_e2e 40)
set(QUORVEL_COST_widget 20)
set(QUORVEL_COST_fuzz 10)
set(QUORVEL_COST_unit 5)
set(QUORVEL_COST_bench 1)
set(QUORVEL_RUN_TEST ${PROJECT_SOURCE_DIR}/tests/support/run-test)

# quorvel_add_test_command(<name> COMMAND <command...> [BUS] [DISPLAY offscreen|xvfb]
#                          [LABELS <labels...>] [TIMEOUT <seconds>] [WORKING_DIRECTORY <dir>]
#                          [SKIP_RETURN_CODE <code>])
# A test that runs a command (a script, a program not built by quorvel_add_test) in its world.
function(quorvel_add_test_command name)
    cmake_parse_arguments(T "BUS" "DISPLAY;TIMEOUT;WORKING_DIRECTORY;SKIP_RETURN_CODE"
                          "COMMAND;LABELS" ${ARGN})
    if(NOT T_COMMAND)
        message(FATAL_ERROR "quorvel_add_test_command(${name}): no COMMAND")
    endif()
    if(NOT T_DISPLAY)
        set(T_DISPLAY offscreen)
    endif()
    if(NOT T_DISPLAY MATCHES "^(offscreen|xvfb)$")
        message(FATAL_ERROR "quorvel_add_test(${name}): DISPLAY offscreen or xvfb")
    endif()
    if(NOT T_LABELS)
        file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
        if(folder MATCHES "^tests/e2e")
            set(T_LABELS e2e)
        elseif(folder MATCHES "^tests/(terminal|console|control)")
            set(T_LABELS widget)
        elseif(folder MATCHES "^fuzz")
            set(T_LABELS fuzz)
        elseif(folder MATCHES "^bench")
            set(T_LABELS bench)
        else()
            set(T_LABELS unit)
        endif()
    endif()
    list(GET T_LABELS 0 kind)
    if(NOT DEFINED QUORVEL_TIMEOUT_${kind})
        message(FATAL_ERROR "quorvel_add_test(${name}): the first label is its kind: unit, "
                            "widget, e2e, fuzz or bench, not ${kind}")
    endif()
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT ${QUORVEL_TIMEOUT_${kind}})
    endif()
    # Sanitizers slow a program down several times, ThreadSanitizer most.
    if(QUORVEL_SANITIZE STREQUAL "address")
        math(EXPR T_TIMEOUT "${T_TIMEOUT} * 3")
    elseif(QUORVEL_SANITIZE STREQUAL "thread")
        math(EXPR T_TIMEOUT "${T_TIMEOUT} * 5")
    endif()
    # The wrapper's own limit leaves gdb time for its backtraces before ctest steps in.
    math(EXPR margin "${T_TIMEOUT} / 10")
    if(margin LESS 10)
        set(margin 10)
    elseif(margin GREATER 30)
        set(margin 30)
    endif()
    math(EXPR limit "${T_TIMEOUT} - ${margin}")
    set(options --timeout ${limit} --display ${T_DISPLAY})
    if(T_BUS)
        list(APPEND options --bus)
        list(APPEND T_LABELS bus)
    endif()
    if(T_DISPLAY STREQUAL "xvfb")
        list(APPEND T_LABELS x11)
    endif()
    if(T_WORKING_DIRECTORY)
        add_test(NAME ${name} COMMAND ${QUORVEL_RUN_TEST} ${options} -- ${T_COMMAND}
                 WORKING_DIRECTORY ${T_WORKING_DIRECTORY})
    else()
        add_test(NAME ${name} COMMAND ${QUORVEL_RUN_TEST} ${options} -- ${T_COMMAND})
    endif()
    set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT} LABELS "${T_LABELS}"
                         COST ${QUORVEL_COST_${kind}})
    if(T_SKIP_RETURN_CODE)
        set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE ${T_SKIP_RETURN_CODE})
    endif()
endfunction()

# quorvel_test_optimization(<target>)
# A test program's own code (the libraries it tests keep the build's flags) is compiled with
# -O1, or -O0 in a sanitizer build, and with line tables for debug information: the same
# checks, a backtrace with file and line, in well under half the time of -O2 -g. A Debug build
# keeps its flags. Position-independent, as Qt wants it: then a program that links Qt without
# being a widget test can reuse the same precompiled headers as one that does not.
function(quorvel_test_optimization target)
    if(QUORVEL_SANITIZE)
        set(level -O0)
    else()
        set(level -O1)
    endif()
    target_compile_options(${target} PRIVATE $<$<NOT:$<CONFIG:Debug>>:${level}>
                           $<$<NOT:$<CONFIG:Debug>>:${QUORVEL_LINE_TABLES}> -fPIC)
endfunction()

# quorvel_add_test(<name> SOURCES <files...> LIBS <targets...> [GUI] [BUS] [MOC]
#                  [DISPLAY offscreen|xvfb] [LABELS <labels...>] [TIMEOUT <seconds>])
# One test program per group of related cases; ctest runs each program once, in its world
# (see quorvel_add_test_command). Its main refuses to run a BUS or DISPLAY xvfb test outside
# that world. MOC: its sources declare Qt objects of their own (Q_OBJECT), so moc runs over
# them; few do, and moc's pass costs every other program time for nothing.
function(quorvel_add_test name)
    cmake_parse_arguments(T "GUI;BUS;MOC" "DISPLAY;TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
    if(NOT T_MOC)
        foreach(source ${T_SOURCES})
            get_filename_component(path ${source} ABSOLUTE)
            if(EXISTS ${path})
                file(STRINGS ${path} declared REGEX "Q_OBJECT|Q_GADGET" LIMIT_COUNT 1)
                if(declared)
                    message(FATAL_ERROR "quorvel_add_test(${name}): ${source} declares a Qt "
                                        "object; say MOC")
                endif()
            endif()
        endforeach()
    endif()
    set(needs "")
    if(T_BUS)
        string(APPEND needs " bus")
    endif()
    if(T_DISPLAY STREQUAL "xvfb")
        string(APPEND needs " xvfb")
    endif()
    set(world ${CMAKE_CURRENT_BINARY_DIR}/${name}_world.cpp)
    set(declaration "extern const char quorvelTestNeeds[];")
    file(CONFIGURE OUTPUT ${world}
         CONTENT "${declaration}\nconst char quorvelTestNeeds[] = \"${needs}\";\n")
    set_source_files_properties(${world} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    add_executable(${name} ${T_SOURCES} ${world})
    target_link_libraries(${name} PRIVATE ${T_LIBS} quorvel_test_support GTest::gtest
                          Threads::Threads)
    if(T_GUI)
        target_link_libraries(${name} PRIVATE Qt6::Widgets Qt6::Test quorvel_gui_test_main)
        set(pch quorvel_gui_test_pch)
    else()
        target_link_libraries(${name} PRIVATE quorvel_test_main)
        set(pch quorvel_test_pch)
    endif()
    if(NOT T_MOC)
        set_target_properties(${name} PROPERTIES AUTOMOC OFF)
    endif()
    if(TARGET ${pch})
        target_precompile_headers(${name} REUSE_FROM ${pch})
    endif()
    quorvel_test_optimization(${name})
    set(forwarded)
    if(T_BUS)
        list(APPEND forwarded BUS)
    endif()
    foreach(key DISPLAY TIMEOUT)
        if(T_${key})
            list(APPEND forwarded ${key} ${T_${key}})
        endif()
    endforeach()
    if(T_LABELS)
        list(APPEND forwarded LABELS ${T_LABELS})
    endif()
    quorvel_add_test_command(${name} COMMAND $<TARGET_FILE:${name}> ${forwarded})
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

# quorvel_write_layers(<file>)
# The layer order as the targets declare it, for scripts/check-layers: one line per folder
# that holds targets (src/<folder>, and tests/support as "support"),
#   <folder> <qt|qt-free> [<folder it links>...]
# Written when CMake configures, from each target's LINK_LIBRARIES; call it once every
# folder has been read.
function(quorvel_write_layers file)
    set(pending ${PROJECT_SOURCE_DIR}/src)
    if(EXISTS ${PROJECT_SOURCE_DIR}/tests/support)
        list(APPEND pending ${PROJECT_SOURCE_DIR}/tests/support)
    endif()
    set(folders)
    while(pending)
        list(POP_FRONT pending dir)
        get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
        list(APPEND pending ${subdirs})
        get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
        if(NOT targets)
            continue()
        endif()
        if(dir STREQUAL "${PROJECT_SOURCE_DIR}/tests/support")
            set(folder support)
        else()
            file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR}/src ${dir})
        endif()
        list(APPEND folders ${folder})
        set(targets_of_${folder} ${targets})
        foreach(target ${targets})
            set(folder_of_${target} ${folder})
        endforeach()
    endwhile()
    set(text "")
    foreach(folder ${folders})
        set(kind qt-free)
        set(below)
        foreach(target ${targets_of_${folder}})
            get_target_property(libraries ${target} LINK_LIBRARIES)
            if(NOT libraries)
                continue()
            endif()
            foreach(library ${libraries})
                if(library MATCHES "^Qt6?::")
                    set(kind qt)
                elseif(DEFINED folder_of_${library} AND NOT folder_of_${library} STREQUAL folder)
                    list(APPEND below ${folder_of_${library}})
                endif()
            endforeach()
        endforeach()
        list(REMOVE_DUPLICATES below)
        list(SORT below)
        list(JOIN below " " below)
        string(STRIP "${folder} ${kind} ${below}" line)
        string(APPEND text "${line}\n")
    endforeach()
    file(CONFIGURE OUTPUT ${file} CONTENT "${text}")
endfunction()
