#ifndef KV_OUTPUT_TARGET_H
#define KV_OUTPUT_TARGET_H

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <wx/string.h>

/// Where an output's bytes go, and how the file is put in place once they
/// are all written. Every file the program writes (exports and pictures)
/// is opened and finished here, so that each mode behaves alike whatever
/// is written.
class OutputTarget
{
public:
    enum class Mode
    {
        /// Written where it is named, emptied first: what the window does.
        /// A failed or cancelled output keeps what was written.
        InPlace,
        /// Written to a new file beside the target, with no name until it is
        /// complete (flushed, synced to the disk when asked), then put in
        /// place of the target: the target never holds a half-written file,
        /// and a run that is killed leaves nothing. The finished file gets
        /// the permissions of the file it replaces, or those a new file
        /// would get.
        Replacing,
        /// The process's standard output, which is not closed.
        StandardOutput,
    };

    /// Writing `path` in `mode` destroys none of `inputs` and cannot hang;
    /// a replacing output must also be writable, in a folder that exists
    /// (the window's chooser asks that itself of an output written in
    /// place). Refusals are reported.
    static bool Check(const wxString& path, Mode mode, const std::vector<wxString>& inputs);
    /// A hidden name beside the file system path `target` ("dir/.name.part-N"),
    /// for a file written by a library of its own under that name and given
    /// the target's once whole.
    static std::string HiddenBeside(const std::string& target);

    OutputTarget() = default;
    /// An unfinished output is finished as abandoned.
    ~OutputTarget();
    OutputTarget(const OutputTarget&) = delete;
    OutputTarget& operator=(const OutputTarget&) = delete;

    /// Opens `path` in `mode`. The open never waits: a FIFO with nobody
    /// reading it fails at once instead of hanging. A failure is reported
    /// the way the toolkit reports one, then as kvFileCommon::OpenFailedMessage.
    /// `sync`: a replacing target waits for the disk before it is renamed.
    bool Open(const wxString& path, Mode mode, bool sync = true);
    bool IsOpen() const { return m_fp != nullptr; }
    /// The stream to write to, while open.
    std::FILE* Stream() const { return m_fp; }
    Mode GetMode() const { return m_mode; }

    /// Ends the output. Kept (`keep` true), it is flushed and closed, and a
    /// replacing target is put in place of its target; abandoned, a
    /// replacing target is removed and the others are closed as they are.
    /// False when the stream failed at any time, or the flush, the sync,
    /// the close or the rename failed (the system's reason is reported as
    /// the toolkit reports it). A replacing target kept asks `stillWanted`
    /// once written and synced, just before it is put in place: false
    /// abandons it there (and Finish is false), so that a cancel during a
    /// long sync keeps the file it would have replaced.
    bool Finish(bool keep, const std::function<bool()>& stillWanted = nullptr);

private:
    bool CloseStream();
    /// Gives the unnamed file open as `fd` the target's name.
    bool LinkInPlace(int fd);
    void RemoveTemporary();

    std::FILE* m_fp = nullptr;
    Mode m_mode = Mode::InPlace;
    bool m_sync = true;
    wxString m_path;            ///< the output as reported
    std::string m_folder;       ///< replacing: the target's folder
    std::string m_temporary;    ///< replacing: the named temporary file, if it has a name
    std::string m_target;       ///< replacing: the file it replaces
};

#endif
