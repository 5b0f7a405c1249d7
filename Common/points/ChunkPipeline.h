#ifndef KV_CHUNK_PIPELINE_H
#define KV_CHUNK_PIPELINE_H

#include <cstddef>
#include <functional>
#include <future>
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
template <class Batch>
class ChunkPipeline
{
public:
    /// Fills `batch` from `chunk`, the input's last bytes when `last`.
    using ReadSide = std::function<void(const std::string& chunk, bool last, Batch& batch)>;
    /// Writes a batch; false refuses the input, and nothing more is read.
    using WriteSide = std::function<bool(Batch& batch)>;

    ChunkPipeline(ReadSide read, WriteSide write) : m_read(std::move(read)), m_write(std::move(write)) {}
    /// Waits for the chunk being read, if any.
    ~ChunkPipeline()
    {
        if (m_reading.valid())
            m_reading.wait();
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
        const auto read = [this] { m_read(m_chunk, false, m_filling); };
        try
        {
            m_reading = std::async(size >= kReadAsideChunk ? std::launch::async : std::launch::deferred, read);
        }
        catch (const std::system_error&)
        {
            m_reading = std::async(std::launch::deferred, read);   // no thread to be had
        }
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
    Batch Fresh()
    {
        Batch batch = std::move(m_spare);
        batch.Clear();
        return batch;
    }
    /// The batch of the chunk being read, once it is (an empty one when none is).
    Batch Collect()
    {
        if (!m_reading.valid())
            return Batch();
        m_reading.get();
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
    /// The chunk being read; last, so that it is waited for before the
    /// members it uses go.
    std::future<void> m_reading;
};

#endif
