# How the targets are compiled: unity batches per folder and shared precompiled headers.

option(VELMORA_UNITY "Compile the files of a folder together in batches (unity build)" ON)
set(VELMORA_UNITY_BATCH_SIZE 8 CACHE STRING
    "Most source files compiled together in one unity batch (errors stay readable)")

# Compiles the target's sources in unity batches, one folder at a time: a batch never mixes two
# folders, so a new file only reshuffles its own folder's batches and an error is reported
# against files that belong together. A file that cannot share a batch (a macro or a file-local
# name another file of its folder also uses) is kept out with
#   set_source_files_properties(<file> PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
function(velmora_unity target)
    if(NOT VELMORA_UNITY)
        return()
    endif()
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    set(by_folder)
    foreach(source IN LISTS sources)
        if(NOT source MATCHES "\\.(cpp|cc|cxx)$")
            continue()
        endif()
        if(NOT IS_ABSOLUTE "${source}")
            set(source "${source_dir}/${source}")
        endif()
        get_source_file_property(skip "${source}" SKIP_UNITY_BUILD_INCLUSION)
        if(skip)
            continue()
        endif()
        get_filename_component(folder "${source}" DIRECTORY)
        file(RELATIVE_PATH folder "${PROJECT_SOURCE_DIR}" "${folder}")
        string(MAKE_C_IDENTIFIER "${folder}" key)
        list(APPEND by_folder ${key})
        list(APPEND "files_${key}" "${source}")
    endforeach()
    if(NOT by_folder)
        return()
    endif()
    list(REMOVE_DUPLICATES by_folder)
    foreach(key IN LISTS by_folder)
        set(files ${files_${key}})
        list(SORT files)
        list(LENGTH files count)
        # Batches of a folder are as even as the batch size allows (13 files: 7 + 6, not 8 + 5).
        math(EXPR batches "(${count} + ${VELMORA_UNITY_BATCH_SIZE} - 1) / ${VELMORA_UNITY_BATCH_SIZE}")
        set(index 0)
        foreach(file IN LISTS files)
            math(EXPR batch "${index} * ${batches} / ${count}")
            set_source_files_properties("${file}" TARGET_DIRECTORY ${target}
                                        PROPERTIES UNITY_GROUP "${key}_${batch}")
            math(EXPR index "${index} + 1")
        endforeach()
    endforeach()
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
    # The warning guards headers shared between translation units. In a batch every source is
    # an included file to GCC, so it fires on the file-local types of a source (a coroutine
    # frame or a lambda holding a type of the file's anonymous namespace), which are fine.
    target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
endfunction()

# Precompiled headers: one per kind of target, built once and reused by every target of that
# kind (a copy per target costs ~10 s of compile and ~180 MB of disk each). Reusing needs the
# same compile flags and definitions that the headers see; -Winvalid-pch (with -Werror in the
# test build) reports a target that drifts.
set(VELMORA_PCH_HEADERS
    <algorithm> <cmath> <functional> <memory> <optional> <string> <vector>
    <QByteArray> <QCoreApplication> <QDateTime> <QDebug> <QHash> <QList> <QObject> <QPointer>
    <QString> <QStringList> <QVariant> <QCoroTask> <nlohmann/json.hpp>)
set(VELMORA_UI_PCH_HEADERS <QColor> <QIcon> <QWidget>)
set(VELMORA_TEST_PCH_HEADERS <gtest/gtest.h>)

# kind: core (Qt Core, Network, JSON), ui (core + widgets) or test (core + GoogleTest).
function(velmora_pch target kind)
    set(owner_property VELMORA_PCH_OWNER_${kind})
    get_property(owner GLOBAL PROPERTY ${owner_property})
    if(owner)
        target_precompile_headers(${target} REUSE_FROM ${owner})
        return()
    endif()
    set(headers ${VELMORA_PCH_HEADERS})
    if(kind STREQUAL "ui")
        list(APPEND headers ${VELMORA_UI_PCH_HEADERS})
    elseif(kind STREQUAL "test")
        list(APPEND headers ${VELMORA_TEST_PCH_HEADERS})
    endif()
    target_precompile_headers(${target} PRIVATE ${headers})
    set_property(GLOBAL PROPERTY ${owner_property} ${target})
endfunction()

# The layer libraries are static in the program's build and shared in a debug build: a test
# build then links each library once instead of into every test executable (disk), and a
# change inside a library relinks that library only.
if(CMAKE_BUILD_TYPE STREQUAL "Debug")
    set(velmora_shared_default ON)
else()
    set(velmora_shared_default OFF)
endif()
option(VELMORA_SHARED_LAYERS "Build the layer libraries (velmora_platform to velmora_routes) as shared libraries"
       ${velmora_shared_default})
if(VELMORA_SHARED_LAYERS)
    set(VELMORA_LAYER_KIND SHARED)
    # Executables need not relink when a library they load changed.
    set(CMAKE_LINK_DEPENDS_NO_SHARED ON)
else()
    set(VELMORA_LAYER_KIND STATIC)
endif()

function(velmora_layer target)
    if(VELMORA_SHARED_LAYERS)
        # The layers stay enforced by the linker: a library may use only what it links.
        target_link_options(${target} PRIVATE "LINKER:--no-undefined")
        # No <target>_EXPORTS macro: the targets that reuse this library's precompiled header
        # must see the same definitions.
        set_target_properties(${target} PROPERTIES DEFINE_SYMBOL "")
    endif()
endfunction()
