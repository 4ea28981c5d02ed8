# The Windows programs' resources (icon, version information, the service's message table for
# the event log) and their release builds stripped.
# windres runs as a custom command, out of reach of the compile options meant for C++.
set(MONITOR_WINDOWS_DIST ${PROJECT_SOURCE_DIR}/dist/windows)

# monitor_windows_program(<target> <description> [MESSAGES]): <description> is what Explorer
# and the Task Manager show; MESSAGES adds the message table of dist/windows/messages.mc.
function(monitor_windows_program target description)
    cmake_parse_arguments(PARSE_ARGV 2 arg "MESSAGES" "" "")
    set(MONITOR_RC_NAME ${target})
    set(MONITOR_RC_DESCRIPTION "${description}")
    set(MONITOR_RC_ICON "${MONITOR_WINDOWS_DIST}/scanntech-monitor.ico")
    set(MONITOR_RC_EXTRA "")
    set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}-resources)
    file(MAKE_DIRECTORY ${out})
    set(depends ${MONITOR_RC_ICON})
    if(arg_MESSAGES)
        find_program(MONITOR_WINDMC NAMES ${CMAKE_SYSTEM_PROCESSOR}-w64-mingw32-windmc windmc
            REQUIRED)
        add_custom_command(OUTPUT ${out}/messages.rc ${out}/messages.bin
            COMMAND ${MONITOR_WINDMC} -r ${out} -h ${out} ${MONITOR_WINDOWS_DIST}/messages.mc
            DEPENDS ${MONITOR_WINDOWS_DIST}/messages.mc VERBATIM)
        set(MONITOR_RC_EXTRA "#include \"${out}/messages.rc\"")
        list(APPEND depends ${out}/messages.rc ${out}/messages.bin)
    endif()
    configure_file(${MONITOR_WINDOWS_DIST}/program.rc.in ${out}/program.rc @ONLY)
    add_custom_command(OUTPUT ${out}/program-rc.o
        COMMAND ${CMAKE_RC_COMPILER} -O coff -I ${out} -o ${out}/program-rc.o ${out}/program.rc
        DEPENDS ${out}/program.rc ${depends} VERBATIM)
    set_source_files_properties(${out}/program-rc.o PROPERTIES EXTERNAL_OBJECT TRUE GENERATED TRUE)
    target_sources(${target} PRIVATE ${out}/program-rc.o)
    target_link_options(${target} PRIVATE $<$<CONFIG:Release,MinSizeRel>:-s>)
endfunction()

# monitor_windows_deploy_qt(): Qt's DLLs, the platform plugins (windows, and offscreen for the
# tests) and the Vista style, with the MinGW runtime they link, copied beside the programs, where
# Windows and Qt look for them.
function(monitor_windows_deploy_qt)
    get_target_property(core_dll Qt6::Core IMPORTED_LOCATION_RELEASE)
    if(NOT core_dll)
        get_target_property(core_dll Qt6::Core IMPORTED_LOCATION)
    endif()
    get_filename_component(qt_bin ${core_dll} DIRECTORY)
    get_filename_component(qt_prefix ${qt_bin} DIRECTORY)
    set(out ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
    file(COPY ${qt_bin}/Qt6Core.dll ${qt_bin}/Qt6Gui.dll ${qt_bin}/Qt6Widgets.dll
        DESTINATION ${out})
    file(COPY ${qt_prefix}/plugins/platforms/qwindows.dll ${qt_prefix}/plugins/platforms/qoffscreen.dll
        DESTINATION ${out}/platforms)
    file(COPY ${qt_prefix}/plugins/styles/qwindowsvistastyle.dll DESTINATION ${out}/styles)
    foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
        # The compiler knows where its runtime is.
        execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
            OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
        file(COPY ${path} DESTINATION ${out})
    endforeach()
endfunction()
