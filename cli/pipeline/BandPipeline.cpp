#include "cli/pipeline/BandPipeline.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace vyr_cli {
namespace {

// What every stage does to one band, whichever thread runs it.
struct BandSteps {
    vyr_imagefile::BandReader& reader;
    const BandConverter& converter;
    vyr_imagefile::BandWriter& writer;
    const vyr_imagefile::OutputGeometry& geometry;
    const PipelineSettings& settings;
    // With one converting thread the writing thread, idle otherwise,
    // encodes the bands, so that encoding overlaps converting; and the
    // reading thread decodes them, so that decoding does too. With more
    // the converting threads decode and encode.
    bool encodeOnWriter;
    bool decodeOnReader;

    void Place(vyr_imagefile::Band& band, int index) const {
        band.firstRow = index * settings.bandRows;
        band.rows = std::min(settings.bandRows, reader.Height() - band.firstRow);
    }
    bool Read(vyr_imagefile::Band& band, std::string& error) const {
        if (reader.ReadBand(band, error) && (!decodeOnReader || reader.DecodeBand(band, error))) return true;
        error = settings.sourceName + ": " + error;
        return false;
    }
    bool Convert(vyr_imagefile::Band& band, BandConverter::Scratch& scratch, std::string& error) const {
        if (!decodeOnReader && !reader.DecodeBand(band, error)) {
            error = settings.sourceName + ": " + error;
            return false;
        }
        band.pixels.resize(geometry.RowBytes() * std::size_t(band.rows));
        if (!converter.Convert(band.input.data(), reader.Channels(), band.rows, band.pixels.data(), scratch)) {
            error = settings.sourceName + ": the conversion failed";
            return false;
        }
        return encodeOnWriter || Encode(band, error);
    }
    bool Encode(vyr_imagefile::Band& band, std::string& error) const {
        if (writer.EncodeBand(band, error)) return true;
        error = settings.outputName + ": " + error;
        return false;
    }
    bool Write(vyr_imagefile::Band& band, std::string& error) const {
        if (encodeOnWriter && !Encode(band, error)) return false;
        if (!writer.WriteBand(band, error)) {
            error = settings.outputName + ": " + error;
            return false;
        }
        if (settings.onRowsWritten) settings.onRowsWritten(band.rows);
        return true;
    }
};

int BandCount(const vyr_imagefile::BandReader& reader, int bandRows) { return (reader.Height() + bandRows - 1) / bandRows; }

// The bands in flight, each in one slot of a ring, and where each stage is.
class BandRing {
public:
    enum class State { Free, Read, Converting, Converted };

    BandRing(const BandSteps& steps, int threads)
        : m_steps(steps), m_slots(std::size_t(threads) + 4), m_bands(BandCount(steps.reader, steps.settings.bandRows)) {}

    bool Run(int threads, std::string& error) {
        std::vector<std::thread> workers;
        workers.emplace_back([this] { ReadAll(); });
        for (int t = 0; t < threads; ++t) workers.emplace_back([this] { ConvertAll(); });
        WriteAll();
        for (std::thread& w : workers) w.join();
        error = m_error;
        return !m_failed;
    }

private:
    struct Slot {
        vyr_imagefile::Band band;
        State state = State::Free;
    };

    Slot& SlotOf(int index) { return m_slots[std::size_t(index) % m_slots.size()]; }

    void Fail(std::unique_lock<std::mutex>&, const std::string& error) {
        if (!m_failed) {
            m_error = error;
            m_steps.writer.Cancel();
        }
        m_failed = true;
        m_slotFreed.notify_all();
        m_bandRead.notify_all();
        m_bandConverted.notify_all();
    }

    void ReadAll() {
        std::unique_lock<std::mutex> lock(m_lock);
        for (int i = 0; i < m_bands; ++i) {
            Slot& slot = SlotOf(i);
            m_slotFreed.wait(lock, [&] { return m_failed || slot.state == State::Free; });
            if (m_failed) return;
            lock.unlock();
            std::string error;
            m_steps.Place(slot.band, i);
            const bool ok = m_steps.Read(slot.band, error);
            lock.lock();
            if (!ok) return Fail(lock, error);
            slot.state = State::Read;
            m_read = i + 1;
            m_bandRead.notify_one();
        }
    }

    void ConvertAll() {
        BandConverter::Scratch scratch;
        std::unique_lock<std::mutex> lock(m_lock);
        for (;;) {
            m_bandRead.wait(lock, [&] { return m_failed || m_claimed == m_bands || m_claimed < m_read; });
            if (m_failed) return;
            if (m_claimed == m_bands) {
                m_bandRead.notify_all();  // the other converting threads are done too
                return;
            }
            Slot& slot = SlotOf(m_claimed++);
            slot.state = State::Converting;
            lock.unlock();
            std::string error;
            const bool ok = m_steps.Convert(slot.band, scratch, error);
            lock.lock();
            if (!ok) return Fail(lock, error);
            slot.state = State::Converted;
            m_bandConverted.notify_one();
        }
    }

    void WriteAll() {
        std::unique_lock<std::mutex> lock(m_lock);
        for (int i = 0; i < m_bands; ++i) {
            Slot& slot = SlotOf(i);
            m_bandConverted.wait(lock, [&] { return m_failed || slot.state == State::Converted; });
            if (m_failed) return;
            lock.unlock();
            std::string error;
            const bool ok = m_steps.Write(slot.band, error);
            lock.lock();
            if (!ok) return Fail(lock, error);
            slot.state = State::Free;
            m_slotFreed.notify_one();
        }
    }

    const BandSteps& m_steps;
    std::vector<Slot> m_slots;
    const int m_bands;
    std::mutex m_lock;
    // One signal per hand-over, each waited on by one kind of thread.
    std::condition_variable m_slotFreed, m_bandRead, m_bandConverted;
    int m_read = 0;     // bands read so far
    int m_claimed = 0;  // bands taken by a converting thread so far
    bool m_failed = false;
    std::string m_error;
};

}  // namespace

bool RunBandPipeline(vyr_imagefile::BandReader& reader, const BandConverter& converter, vyr_imagefile::BandWriter& writer,
                     const vyr_imagefile::OutputGeometry& geometry, const PipelineSettings& settings, std::string& error) {
    if (settings.bandRows <= 0) {
        error = "no rows per band";
        return false;
    }
    // No more converting threads than bands.
    const int threads = std::max(1, std::min(settings.threads, BandCount(reader, settings.bandRows)));
    const BandSteps steps{reader, converter, writer, geometry, settings, threads == 1, threads == 1};
    // An image of one band (a small page of a TIFF of many) is read,
    // converted and written here: starting threads for it would cost more
    // than the band.
    if (BandCount(reader, settings.bandRows) == 1) {
        vyr_imagefile::Band band;
        BandConverter::Scratch scratch;
        steps.Place(band, 0);
        return steps.Read(band, error) && steps.Convert(band, scratch, error) && steps.Write(band, error);
    }
    BandRing ring(steps, threads);
    return ring.Run(threads, error);
}

}  // namespace vyr_cli
