# Sources of the stream reader (softrkv inspect), for the tool and the fuzz
# target alike. It uses nothing of libsoftrkv but the domain facts of
# softrkv_common, which each target links. SOFTRKV_TOOLS_SHARED_SOURCES (the
# option table, the JSON writer, the error lines, the container probe) serve
# the converter and softrkv play too; they are part of
# SOFTRKV_INSPECT_SOURCES so that a target of the reader alone builds from
# this one list.
set(SOFTRKV_INSPECT_DIR "${CMAKE_CURRENT_LIST_DIR}")
set(SOFTRKV_TOOLS_SHARED_SOURCES
    "${SOFTRKV_INSPECT_DIR}/../container_probe.cpp"
    "${SOFTRKV_INSPECT_DIR}/../diagnostics.cpp"
    "${SOFTRKV_INSPECT_DIR}/../json_writer.cpp"
    "${SOFTRKV_INSPECT_DIR}/../option_table.cpp")
set(SOFTRKV_INSPECT_SOURCES
    "${SOFTRKV_INSPECT_DIR}/frames.cpp"
    "${SOFTRKV_INSPECT_DIR}/input.cpp"
    "${SOFTRKV_INSPECT_DIR}/reader.cpp"
    "${SOFTRKV_INSPECT_DIR}/report.cpp"
    "${SOFTRKV_INSPECT_DIR}/live_report.cpp"
    "${SOFTRKV_INSPECT_DIR}/command.cpp"
    ${SOFTRKV_TOOLS_SHARED_SOURCES})
