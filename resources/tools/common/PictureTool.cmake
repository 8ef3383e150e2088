# What every picture tool shares: C++20, Qt Gui and the drawings and writers of this folder.
# A tool's CMakeLists includes this file and calls add_picture_tool(<name>) for its main.cpp.
set(CMAKE_CXX_STANDARD 20)
find_package(Qt6 REQUIRED COMPONENTS Gui)
set(PICTURE_TOOLS_COMMON_DIR ${CMAKE_CURRENT_LIST_DIR})

function(add_picture_tool name)
    add_executable(${name} main.cpp)
    target_link_libraries(${name} PRIVATE Qt6::Gui)
    target_include_directories(${name} PRIVATE ${PICTURE_TOOLS_COMMON_DIR})
endfunction()
