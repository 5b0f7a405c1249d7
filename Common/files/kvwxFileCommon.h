#ifndef KV_WX_FILE_COMMON_H
#define KV_WX_FILE_COMMON_H

#include <wx/string.h>
#include <wx/filename.h>

#include <cstddef>
#include <cstdint>
#include <vector>

/// The shared, stateless file helpers: error reports, reading inputs, path
/// helpers and output checks. None needs a display; the choosers and the
/// overwrite question, which do, are declared in app/kvChoosers.h.
namespace kvFileCommon
{
// ---- error reports: one error record each, naming its own operation
void OpenFailedMessage(wxString path);
void FileNotFoundMessage(wxString path);
void FileWriteErrorMessage(wxString path);
void FileReadErrorMessage(wxString path);
void FileNotReadableMessage(wxString path);
/// The file to be read is a folder, a FIFO or a device, not a regular file.
void NotRegularFileMessage(wxString path);
/// For a file to be read that is not there as a file: NotRegularFileMessage
/// when something else is there, FileNotFoundMessage when nothing is.
void NoFileMessage(const wxString& path);
/// "Error - folder does not exist:" and `path` (the output file, or its
/// folder), naming `operation`.
void NoFolderMessage(const char* operation, const wxString& path);

// ---- reading inputs
/// Opens `path` for reading without waiting, and only if it is a regular
/// file (decided from the open descriptor); its size in `size`. Reports a
/// failure (OpenFailedMessage, NotRegularFileMessage) and returns -1.
int OpenRegularFile(const wxString& path, std::uint64_t* size = nullptr);
/// Reads exactly `bytes` bytes from `fd` into `buffer` and closes it; a
/// read error or a file that ends early is reported as FileReadErrorMessage.
bool ReadWhole(int fd, const wxString& path, void* buffer, std::size_t bytes);

// ---- path helpers (the native separator marks a path with a folder)
/// The folder part of `path`, without a trailing separator; empty for a bare name.
wxString GetFolder(wxString path);
/// The file name with its extension; a bare name comes back unchanged.
wxString GetFileName(wxString path);
/// The extension without its dot, letter case as given; empty when there is none.
wxString GetExtension(wxString path);
/// An existing folder to start a chooser in: `folder` or its nearest existing
/// ancestor, or the documents folder instead of a root, "/home" or a relative name.
wxString FindStartFolder(wxString folder);

// ---- output checks
/// Replaces an existing `file` by its first free numbered version, Name(N).ext.
bool MakeNumberedName(wxFileName& file);
/// True when `file` may be written; otherwise reports why and returns false.
bool CanWriteFile(wxFileName file);
/// True when writing `file` cannot destroy an input or hang the program:
/// it is not an existing FIFO, device or folder, and it is not the same
/// file (device and inode) as any of `inputs`. Otherwise reports why and
/// returns false. (A name like a tile's is refused by the tile folder's
/// own check, TileFolder::CheckOutputName.)
bool IsSafeOutput(wxFileName file, const std::vector<wxString>& inputs = {});
/// Both paths name one regular file (device and inode), whatever their
/// spellings: links, /dev/stdin, /proc/self/fd/N.
bool IsSameRegularFile(const wxString& a, const wxString& b);
/// The same for the standard output, when an output is written there: it
/// is not one of `inputs` (as "> FOLDER/N45E006.hgt" would make it).
bool IsSafeStandardOutput(const std::vector<wxString>& inputs);
}

/// "Cancelled by User", naming `operation`: the work was stopped by the user
/// (a progress dialog's Cancel, or a signal).
void ReportCancelled(const char* operation);

#endif
