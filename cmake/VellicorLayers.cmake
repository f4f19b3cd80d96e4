# The source folders are layers, each a static library that links only the layers below it:
#   platform <- suite <- data <- engine <- frontend <- app;  engine <- convert;  suite <- dialogs
# Headers are included by their layer's folder ("data/Query.h"), so the build gives each layer an
# include folder of its own in the build tree holding nothing but a link to that layer's sources.
# A target then reaches exactly the headers of the layers it links: a lower layer that includes a
# higher one's header fails to compile, and one that links a higher library would need a cycle.
# (Links in the build tree: the project builds on Linux hosts, natively or cross for Windows.)

# vellicor_layer(<target> <folder below src> [PUBLIC_HEADERS <header> ...])
# Without PUBLIC_HEADERS every header of the folder is public. With them, only the listed ones are
# reachable for other targets; the layer itself (and its own tests, vellicor_layer_internals) sees
# the whole folder.
function(vellicor_layer target folder)
    cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "PUBLIC_HEADERS")
    vellicor_fence_target(${target})
    set_property(GLOBAL APPEND PROPERTY VELLICOR_LAYERS ${target})
    set_property(TARGET ${target} PROPERTY VELLICOR_LAYER_FOLDER ${folder})
    set_property(TARGET ${target} PROPERTY VELLICOR_PUBLIC_HEADERS ${arg_PUBLIC_HEADERS})
    set(public_root ${CMAKE_BINARY_DIR}/layers/${target})
    if(NOT arg_PUBLIC_HEADERS)
        _vellicor_link_folder(${public_root} ${folder})
        target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${public_root}>)
        return()
    endif()

    set(private_root ${CMAKE_BINARY_DIR}/layers/${target}-private)
    _vellicor_link_folder(${private_root} ${folder})
    set(public_dir ${public_root}/${folder})
    file(MAKE_DIRECTORY ${public_dir})
    # A header taken off the list stops being reachable at the next configure.
    file(GLOB stale LIST_DIRECTORIES false ${public_dir}/*)
    foreach(link ${stale})
        get_filename_component(name ${link} NAME)
        if(NOT name IN_LIST arg_PUBLIC_HEADERS)
            file(REMOVE ${link})
        endif()
    endforeach()
    foreach(header ${arg_PUBLIC_HEADERS})
        set(source ${PROJECT_SOURCE_DIR}/src/${folder}/${header})
        if(NOT EXISTS ${source})
            message(FATAL_ERROR "${target}: public header ${header} is not in src/${folder}")
        endif()
        if(NOT IS_SYMLINK ${public_dir}/${header})
            file(CREATE_LINK ${source} ${public_dir}/${header} SYMBOLIC)
        endif()
    endforeach()
    target_include_directories(${target}
        PRIVATE $<BUILD_INTERFACE:${private_root}>
        PUBLIC $<BUILD_INTERFACE:${public_root}>)
    set_property(TARGET ${target} PROPERTY VELLICOR_PRIVATE_ROOT ${private_root})
endfunction()

# Gives a test program of a layer the layer's private headers as well.
function(vellicor_layer_internals target layer)
    get_target_property(private_root ${layer} VELLICOR_PRIVATE_ROOT)
    target_include_directories(${target} BEFORE PRIVATE ${private_root})
endfunction()

function(_vellicor_link_folder root folder)
    _vellicor_link_source(${root} ${folder} ${PROJECT_SOURCE_DIR}/src/${folder})
endfunction()

function(_vellicor_link_source root name source)
    get_filename_component(parent ${root}/${name} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    if(NOT IS_SYMLINK ${root}/${name})
        file(CREATE_LINK ${source} ${root}/${name} SYMBOLIC)
    endif()
endfunction()

# vellicor_headers_as(<target> <name>): the headers of the calling folder (a tool's or the tests'
# helpers), included as "<name>/X.h" by the target and whoever links it. Like a layer, the include
# folder holds only that link, so a folder is one level deep and still has its include spelling.
function(vellicor_headers_as target name)
    set(root ${CMAKE_BINARY_DIR}/layers/${target})
    _vellicor_link_source(${root} ${name} ${CMAKE_CURRENT_SOURCE_DIR})
    target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${root}>)
endfunction()

# fbclient's headers belong to the data layer alone, but they lie in the system's include folder
# where any file could reach them. Every target therefore finds a stand-in for each of them first
# (through the platform layer, which everything links) that stops the compilation; the data layer
# and its tests find the real headers before the stand-ins (vellicor_use_fbclient_headers).
function(vellicor_fence_fbclient_headers target)
    # The headers are plain C++ and the same on every system: the host's also serve a cross build.
    find_path(VELLICOR_FIREBIRD_INCLUDE_DIR firebird/Interface.h PATHS /usr/include
        NO_CMAKE_FIND_ROOT_PATH REQUIRED)
    set(fence ${CMAKE_BINARY_DIR}/fbclient-fence)
    file(GLOB_RECURSE headers RELATIVE ${VELLICOR_FIREBIRD_INCLUDE_DIR}
        ${VELLICOR_FIREBIRD_INCLUDE_DIR}/firebird/*.h)
    foreach(header ${headers} ibase.h iberror.h ib_util.h)
        file(CONFIGURE OUTPUT ${fence}/${header} CONTENT
            "#error \"${header} is fbclient's: only the data layer (src/data) may include it\"\n")
    endforeach()
    target_include_directories(${target} SYSTEM PUBLIC $<BUILD_INTERFACE:${fence}>)
endfunction()

function(vellicor_use_fbclient_headers target)
    set(real ${CMAKE_BINARY_DIR}/fbclient-headers)
    file(MAKE_DIRECTORY ${real})
    foreach(entry firebird ibase.h iberror.h ib_util.h)
        if(EXISTS ${VELLICOR_FIREBIRD_INCLUDE_DIR}/${entry} AND NOT IS_SYMLINK ${real}/${entry})
            file(CREATE_LINK ${VELLICOR_FIREBIRD_INCLUDE_DIR}/${entry} ${real}/${entry} SYMBOLIC)
        endif()
    endforeach()
    target_include_directories(${target} SYSTEM BEFORE PRIVATE ${real})
    set_property(TARGET ${target} PROPERTY VELLICOR_REACHES_FBCLIENT ON)
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/VellicorLayerMap.cmake)
