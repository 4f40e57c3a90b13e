# The layers of the program: each is a library of its folders that links only the layers below
# it. Two things keep a layer from reaching up: the build checks the includes of every file of a
# layer before compiling it (a header of a layer it does not link stops the build), and in the
# shared debug build each library is linked with --no-undefined (a symbol of a layer it does not
# link stops the link).

# Sources are collected by folder so that a new file needs no edit here.
function(velmora_sources out)
    set(result)
    foreach(dir IN LISTS ARGN)
        file(GLOB_RECURSE found CONFIGURE_DEPENDS
             "${PROJECT_SOURCE_DIR}/${dir}/*.cpp" "${PROJECT_SOURCE_DIR}/${dir}/*.h")
        list(APPEND result ${found})
    endforeach()
    set(${out} ${result} PARENT_SCOPE)
endfunction()

# Records which folders make up layer <name> (without the ones carved out of them) and which
# layers it stands on, and adds the include check of <target>'s sources.
#   velmora_register_layer(<name> <target> FOLDERS <dir>... [CARVE <dir>...] [BELOW <layer>...])
function(velmora_register_layer name target)
    cmake_parse_arguments(arg "" "" "FOLDERS;CARVE;BELOW" ${ARGN})
    set_property(GLOBAL PROPERTY VELMORA_LAYER_FOLDERS_${name} ${arg_FOLDERS})
    set_property(GLOBAL PROPERTY VELMORA_LAYER_CARVE_${name} ${arg_CARVE})
    set_property(GLOBAL PROPERTY VELMORA_LAYER_BELOW_${name} ${arg_BELOW})
    set_property(GLOBAL APPEND PROPERTY VELMORA_LAYER_NAMES ${name})
    set_property(GLOBAL PROPERTY VELMORA_LAYER_TARGET_${name} ${target})

    # What the layer may include: its own folders and those of every layer below it.
    set(reach ${name})
    set(queue ${arg_BELOW})
    while(queue)
        list(POP_FRONT queue below)
        if(below IN_LIST reach)
            continue()
        endif()
        list(APPEND reach ${below})
        get_property(further GLOBAL PROPERTY VELMORA_LAYER_BELOW_${below})
        list(APPEND queue ${further})
    endwhile()
    set(allowed)
    set(carved)
    foreach(layer IN LISTS reach)
        get_property(folders GLOBAL PROPERTY VELMORA_LAYER_FOLDERS_${layer})
        get_property(carve GLOBAL PROPERTY VELMORA_LAYER_CARVE_${layer})
        list(APPEND allowed ${folders})
        list(APPEND carved ${carve})
    endforeach()
    list(REMOVE_ITEM carved ${allowed})

    get_target_property(sources ${target} SOURCES)
    set(content "layer ${name}\n")
    foreach(folder IN LISTS allowed)
        string(APPEND content "allow ${folder}\n")
    endforeach()
    foreach(folder IN LISTS carved)
        string(APPEND content "deny ${folder}\n")
    endforeach()
    set(files)
    foreach(source IN LISTS sources)
        if(source MATCHES "\\.(cpp|h)$" AND source MATCHES "^${PROJECT_SOURCE_DIR}/")
            string(APPEND content "file ${source}\n")
            list(APPEND files ${source})
        endif()
    endforeach()
    set(list_file "${CMAKE_BINARY_DIR}/layers/${name}.txt")
    set(stamp "${CMAKE_BINARY_DIR}/layers/${name}.checked")
    # Written only when it changes, so a new configure does not check again.
    file(CONFIGURE OUTPUT "${list_file}" CONTENT "${content}" @ONLY)
    add_custom_command(
        OUTPUT "${stamp}"
        COMMAND "${CMAKE_COMMAND}" "-DLIST=${list_file}" "-DROOT=${PROJECT_SOURCE_DIR}"
                "-DSTAMP=${stamp}" -P "${PROJECT_SOURCE_DIR}/cmake/check_layer_includes.cmake"
        DEPENDS ${files} "${list_file}" "${PROJECT_SOURCE_DIR}/cmake/check_layer_includes.cmake"
        COMMENT "Checking that the ${name} layer includes nothing above it"
        VERBATIM)
    add_custom_target(${target}_includes DEPENDS "${stamp}")
    add_dependencies(${target} ${target}_includes)
endfunction()

# A layer of the application: a library of the sources under FOLDERS (less those under CARVE,
# which belong to another layer, and those under SKIP, which this platform does not build) that
# links the libraries of the layers in BELOW and nothing above them.
#   velmora_app_layer(<name> FOLDERS <dir>... [CARVE <dir>...] [SKIP <dir>...]
#                     BELOW <layer>... PCH core|ui)
function(velmora_app_layer name)
    cmake_parse_arguments(arg "" "PCH" "FOLDERS;CARVE;SKIP;BELOW" ${ARGN})
    velmora_sources(sources ${arg_FOLDERS})
    foreach(dir IN LISTS arg_CARVE arg_SKIP)
        list(FILTER sources EXCLUDE REGEX "^${PROJECT_SOURCE_DIR}/${dir}/")
    endforeach()
    set(target velmora_${name})
    add_library(${target} ${VELMORA_LAYER_KIND} ${sources})
    foreach(below IN LISTS arg_BELOW)
        get_property(below_target GLOBAL PROPERTY VELMORA_LAYER_TARGET_${below})
        target_link_libraries(${target} PUBLIC ${below_target})
    endforeach()
    velmora_pch(${target} ${arg_PCH})
    velmora_unity(${target})
    velmora_layer(${target})
    velmora_register_layer(${name} ${target} FOLDERS ${arg_FOLDERS} CARVE ${arg_CARVE}
                           BELOW ${arg_BELOW})
endfunction()

# The layer libraries that the files include: every layer whose header one of them includes
# (the layer libraries then bring the layers below). For the targets that stand on the layers
# (tests, benchmarks), so that each links the smallest part of the program it uses.
#   velmora_layers_used(<out> <file>...)
function(velmora_layers_used out)
    get_property(names GLOBAL PROPERTY VELMORA_LAYER_NAMES)
    set(prefixes)
    foreach(name IN LISTS names)
        get_property(folders GLOBAL PROPERTY VELMORA_LAYER_FOLDERS_${name})
        foreach(folder IN LISTS folders)
            list(APPEND prefixes "${folder}=${name}")
        endforeach()
    endforeach()
    set(used)
    foreach(file IN LISTS ARGN)
        if(NOT file MATCHES "\\.(cpp|h)$" OR NOT EXISTS "${file}")
            continue()
        endif()
        file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"(app|platform)/")
        foreach(line IN LISTS lines)
            if(NOT line MATCHES "\"((app|platform)/[^\"]+)\"")
                continue()
            endif()
            set(header "${CMAKE_MATCH_1}")
            set(best_length 0)
            set(best)
            foreach(entry IN LISTS prefixes)
                string(REPLACE "=" ";" pair "${entry}")
                list(GET pair 0 folder)
                list(GET pair 1 name)
                string(LENGTH "${folder}" length)
                string(FIND "${header}" "${folder}/" at)
                if(at EQUAL 0 AND length GREATER best_length)
                    set(best_length ${length})
                    set(best ${name})
                endif()
            endforeach()
            if(best)
                list(APPEND used ${best})
            endif()
        endforeach()
    endforeach()
    list(REMOVE_DUPLICATES used)
    set(targets)
    foreach(name IN LISTS used)
        get_property(target GLOBAL PROPERTY VELMORA_LAYER_TARGET_${name})
        list(APPEND targets ${target})
    endforeach()
    set(${out} ${targets} PARENT_SCOPE)
endfunction()
