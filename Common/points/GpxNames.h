#ifndef KV_GPX_NAMES_H
#define KV_GPX_NAMES_H

#include <cstring>
#include <string_view>

/// Element names as expat hands them over with namespaces on
/// (XML_ParserCreateNS with kNamespaceSeparator): GPX 1.0, GPX 1.1 and no
/// namespace at all are GPX's own.
namespace GpxNames
{
/// Between a namespace and a local name in the names expat hands over: no
/// XML character, so the first one is the only one.
constexpr char kNamespaceSeparator = '\x01';

inline bool IsGpxNamespace(std::string_view uri)
{
    return uri.empty() || uri == "http://www.topografix.com/GPX/1/1" || uri == "http://www.topografix.com/GPX/1/0";
}

/// "uri\x01local" or "local": the local name, and whether it is GPX's.
inline std::string_view LocalName(const char* name, bool& gpx)
{
    const char* const separator = std::strchr(name, kNamespaceSeparator);
    if (!separator)
    {
        gpx = true;
        return name;
    }
    gpx = IsGpxNamespace(std::string_view(name, static_cast<std::size_t>(separator - name)));
    return separator + 1;
}
}

#endif
