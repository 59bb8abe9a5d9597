# Sources of the stream reader (softrkv inspect), for the tool and the fuzz
# target alike. It uses nothing of libsoftrkv.
set(SOFTRKV_INSPECT_DIR "${CMAKE_CURRENT_LIST_DIR}")
set(SOFTRKV_INSPECT_SOURCES
    "${SOFTRKV_INSPECT_DIR}/frames.cpp"
    "${SOFTRKV_INSPECT_DIR}/input.cpp"
    "${SOFTRKV_INSPECT_DIR}/reader.cpp"
    "${SOFTRKV_INSPECT_DIR}/report.cpp"
    "${SOFTRKV_INSPECT_DIR}/command.cpp"
    "${SOFTRKV_INSPECT_DIR}/../json_writer.cpp")
