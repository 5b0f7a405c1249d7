#ifndef KV_GPX_NAMES_H
#define KV_GPX_NAMES_H

#include <cstring>
#include <exception>
#include <string_view>
#include <utility>

#include <expat.h>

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

/// Runs the work of an expat handler: an exception (no memory) never
/// unwinds through expat's C frames; it stops the parse and is kept in
/// `thrown`, for Rethrow once XML_Parse has returned.
template <class Work>
void Guarded(XML_Parser xml, std::exception_ptr& thrown, Work work)
{
    try
    {
        work();
    }
    catch (...)
    {
        thrown = std::current_exception();
        XML_StopParser(xml, XML_FALSE);
    }
}

/// Throws again what a handler met, if anything.
inline void Rethrow(std::exception_ptr& thrown)
{
    if (thrown)
        std::rethrow_exception(std::exchange(thrown, nullptr));
}
}

#endif
