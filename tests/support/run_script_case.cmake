# Runs one script case through taskloom-console on the simulated desktop and compares its
# standard output with NAME.out. Optional files beside the case: NAME.err (expected standard
# error), NAME.in (standard input), NAME.args (more command-line words, one per line),
# NAME.rc (expected exit status, default 0), NAME.scene (the simulated desktop's starting scene). In expected files, @DIR@ stands for the case's
# folder, @WORK@ for the scratch folder the case runs in and @BIN@ for the program's folder.
cmake_minimum_required(VERSION 3.25)
get_filename_component(dir ${CASE} DIRECTORY)
get_filename_component(bin ${CONSOLE} DIRECTORY)
get_filename_component(name ${CASE} NAME_WE)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

set(args "")
if(EXISTS ${dir}/${name}.args)
    file(STRINGS ${dir}/${name}.args args)
    string(REPLACE "@DIR@" "${dir}" args "${args}")
    string(REPLACE "@WORK@" "${WORK}" args "${args}")
endif()
set(input_option "")
if(EXISTS ${dir}/${name}.in)
    set(input_option INPUT_FILE ${dir}/${name}.in)
else()
    set(input_option INPUT_FILE /dev/null)
endif()

# The registry store lives under XDG_CONFIG_HOME: every case gets its own.
set(ENV{XDG_CONFIG_HOME} ${WORK}/config)
set(desktop --desktop=sim)
if(EXISTS ${dir}/${name}.scene)
    set(desktop --desktop=sim:${dir}/${name}.scene)
endif()
execute_process(COMMAND ${CONSOLE} ${desktop} ${CASE} ${args}
                WORKING_DIRECTORY ${WORK}
                ${input_option}
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc
                TIMEOUT 50)

function(expect kind actual file)
    file(READ ${file} expected)
    string(REPLACE "@DIR@" "${dir}" expected "${expected}")
    string(REPLACE "@WORK@" "${WORK}" expected "${expected}")
    string(REPLACE "@BIN@" "${bin}" expected "${expected}")
    string(REPLACE "\r" "<CR>" expected "${expected}")
    string(REPLACE "\r" "<CR>" actual "${actual}")
    if(NOT actual STREQUAL expected)
        file(WRITE ${WORK}/actual.${kind} "${actual}")
        message(FATAL_ERROR "${kind} differs from ${file}\n--- expected ---\n${expected}\n"
                            "--- actual ---\n${actual}\n(actual saved in ${WORK}/actual.${kind})")
    endif()
endfunction()

expect(stdout "${out}" ${dir}/${name}.out)
if(EXISTS ${dir}/${name}.err)
    expect(stderr "${err}" ${dir}/${name}.err)
endif()
set(expected_rc 0)
if(EXISTS ${dir}/${name}.rc)
    file(STRINGS ${dir}/${name}.rc expected_rc)
endif()
if(NOT rc STREQUAL expected_rc)
    message(FATAL_ERROR "exit status ${rc}, expected ${expected_rc}\nstderr:\n${err}")
endif()
