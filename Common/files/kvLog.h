#ifndef KV_LOG_H
#define KV_LOG_H

#include <string>

#include <wx/log.h>

// GCC's __func__ is unqualified, so every report names its operation
// explicitly: KV_LOG_ERROR("wxHGTFile::LoadFromFile")("Error ...%s", path);
// The record carries this file's location, the line and that name, and is
// skipped, like wxLogError, when error logging is disabled.
#define KV_LOG_AT(level, qualifiedName)                                       \
    wxDO_IF(wxLOG_IS_ENABLED(level))                                          \
    wxLogger(wxLOG_##level, __FILE__, __LINE__, qualifiedName,                \
             wxLOG_COMPONENT).Log

/// An error-level report made by the operation named `qualifiedName`.
#define KV_LOG_ERROR(qualifiedName) KV_LOG_AT(Error, qualifiedName)
/// A message-level report (a result) made by the operation `qualifiedName`.
#define KV_LOG_MESSAGE(qualifiedName) KV_LOG_AT(Message, qualifiedName)

/// A name built at run time ("MainFrame::" + a writer's name), kept for the
/// life of the program: a log record may outlive the call that made it.
const char* kvLogName(const std::string& qualifiedName);

#endif
