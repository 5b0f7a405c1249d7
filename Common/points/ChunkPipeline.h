#ifndef KV_CHUNK_PIPELINE_H
#define KV_CHUNK_PIPELINE_H

#include <cstddef>
#include <functional>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <string>
#include <system_error>
#include <utility>

/// Chunks of at least this many bytes are read on a second thread, smaller
/// ones on the caller's (a thread costs more than it saves on a few records).
constexpr std::size_t kReadAsideChunk = std::size_t(64) << 10;

/// The two halves of a reader of points: the reading side takes a chunk of
/// input into a batch, on a second thread, while the writing side looks up
/// and writes the batch of the chunk before, on the caller's. The two share
/// nothing but the batch one hands to the other, and the batch last written
/// gives its buffers to the next (Batch::Clear empties one, keeping them).
///
/// The second thread is started once, at the first chunk large enough, and
/// reads every chunk after it: a thread started for each chunk took as long
/// to start as a chunk takes to read, on some machines.
template <class Batch>
class ChunkPipeline
{
public:
    /// Fills `batch` from `chunk`, the input's last bytes when `last`.
    using ReadSide = std::function<void(const std::string& chunk, bool last, Batch& batch)>;
    /// Writes a batch; false refuses the input, and nothing more is read.
    using WriteSide = std::function<bool(Batch& batch)>;

    ChunkPipeline(ReadSide read, WriteSide write) : m_read(std::move(read)), m_write(std::move(write)) {}
    /// Waits for the chunk being read, if any, and ends the reading thread.
    ~ChunkPipeline()
    {
        if (!m_thread.joinable())
            return;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_changed.wait(lock, [this] { return !m_pending; });
            m_quit = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }
    ChunkPipeline(const ChunkPipeline&) = delete;
    ChunkPipeline& operator=(const ChunkPipeline&) = delete;

    /// The next bytes of the input, read while the chunk before is written.
    bool Feed(const char* data, std::size_t size)
    {
        if (m_refused)
            return false;
        Batch before = Collect();
        m_chunk.assign(data, size);
        m_filling = Fresh();
        if (size >= kReadAsideChunk && Started())
        {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_pending = true;
            }
            m_handed = true;
            m_changed.notify_all();
        }
        else
            m_deferred = true;   // read on this thread, when collected
        return Written(before);
    }
    /// The end of the input: the chunk before written, then the last bytes
    /// held back read and written.
    bool Finish()
    {
        if (m_refused)
            return false;
        Batch before = Collect();
        if (!Written(before))
            return false;
        m_chunk.clear();
        Batch last = Fresh();
        m_read(m_chunk, true, last);
        return Written(last);
    }

private:
    /// The reading thread, started on first use; false when the system has
    /// no thread to give, and the chunks are read on the caller's.
    bool Started()
    {
        if (m_thread.joinable())
            return true;
        if (m_noThread)
            return false;
        try
        {
            m_thread = std::thread([this] { ReadChunks(); });
            return true;
        }
        catch (const std::system_error&)
        {
            m_noThread = true;
            return false;
        }
    }
    void ReadChunks()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;)
        {
            m_changed.wait(lock, [this] { return m_pending || m_quit; });
            if (m_pending)
            {
                lock.unlock();
                try
                {
                    m_read(m_chunk, false, m_filling);
                }
                catch (...)
                {
                    m_failure = std::current_exception();   // rethrown on the caller's thread
                }
                lock.lock();
                m_pending = false;
                m_changed.notify_all();
            }
            else
                return;
        }
    }
    Batch Fresh()
    {
        Batch batch = std::move(m_spare);
        batch.Clear();
        return batch;
    }
    /// The batch of the chunk being read, once it is (an empty one when none is).
    Batch Collect()
    {
        if (m_deferred)
        {
            m_deferred = false;
            m_read(m_chunk, false, m_filling);
            return std::move(m_filling);
        }
        if (!m_handed)
            return Batch();
        m_handed = false;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_changed.wait(lock, [this] { return !m_pending; });
        }
        if (m_failure)
            std::rethrow_exception(std::exchange(m_failure, nullptr));
        return std::move(m_filling);
    }
    bool Written(Batch& batch)
    {
        if (!m_write(batch))
        {
            m_refused = true;
            return false;
        }
        m_spare = std::move(batch);
        return true;
    }

    ReadSide m_read;
    WriteSide m_write;
    bool m_refused = false;
    std::string m_chunk;   ///< the chunk being read
    Batch m_filling;       ///< its batch
    Batch m_spare;         ///< the last batch written
    bool m_deferred = false;   ///< the chunk is read on this thread when collected
    bool m_handed = false;     ///< the reading thread has the chunk, not yet collected
    bool m_noThread = false;
    std::exception_ptr m_failure;   ///< what the reading side threw
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_pending = false;    ///< the reading thread has a chunk to read, or is reading it
    bool m_quit = false;
    /// The reading thread; last, so that it ends before the members it uses go.
    std::thread m_thread;
};

#endif
