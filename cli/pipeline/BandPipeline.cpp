#include "cli/pipeline/BandPipeline.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace vyr_cli {
namespace {

// The bands that are read and decoded together (one band, unless the
// reader decodes on the converting threads and asks for more rows at a
// time): their rows as read, and each band as converted and written.
struct BandGroup {
    vyr_imagefile::Band read;               // the group's rows: firstRow, rows, input
    std::vector<vyr_imagefile::Band> bands;  // the bands to write, in order
    std::vector<vyr_imagefile::Band> sides;  // the side output's, one beside each of `bands`
};

// What every stage does to one group of bands, whichever thread runs it.
struct BandSteps {
    vyr_imagefile::BandReader& reader;
    const BandConverter& converter;
    vyr_imagefile::BandWriter& writer;
    const vyr_imagefile::OutputGeometry& geometry;
    const PipelineSettings& settings;
    int bandsPerGroup;
    // With one converting thread the writing thread, idle otherwise,
    // encodes the bands, so that encoding overlaps converting; and the
    // reading thread decodes them (ReadRows), so that decoding does too.
    bool oneConvertingThread;
    // The side output's bands are the pipeline's (its writer takes them
    // as they are); otherwise they are gathered into `gathered` and cut to
    // the writer's band height on the writing thread.
    bool sideAligned;
    vyr_imagefile::Band* gathered;

    void Place(BandGroup& group, int index) const {
        const int groupRows = settings.bandRows * bandsPerGroup;
        group.read.firstRow = index * groupRows;
        group.read.rows = std::min(groupRows, reader.Height() - group.read.firstRow);
        group.bands.resize(std::size_t((group.read.rows + settings.bandRows - 1) / settings.bandRows));
        for (std::size_t b = 0; b < group.bands.size(); ++b) {
            vyr_imagefile::Band& band = group.bands[b];
            band.firstRow = group.read.firstRow + int(b) * settings.bandRows;
            band.rows = std::min(settings.bandRows, group.read.firstRow + group.read.rows - band.firstRow);
        }
        if (!settings.side) return;
        group.sides.resize(group.bands.size());
        for (std::size_t b = 0; b < group.bands.size(); ++b) {
            group.sides[b].firstRow = group.bands[b].firstRow;
            group.sides[b].rows = group.bands[b].rows;
        }
    }
    bool Read(BandGroup& group, std::string& error) const {
        if (oneConvertingThread) {
            group.read.input.resize(reader.RowBytes() * std::size_t(group.read.rows));
            if (reader.ReadRows(group.read.input.data(), group.read.rows, error)) return true;
        } else if (reader.ReadBand(group.read, error)) {
            return true;
        }
        error = settings.sourceName + ": " + error;
        return false;
    }
    bool Convert(BandGroup& group, BandConverter::Scratch& scratch, std::string& error) const {
        if (!oneConvertingThread && !reader.DecodeBand(group.read, error)) {
            error = settings.sourceName + ": " + error;
            return false;
        }
        group.read.stream.clear();
        for (std::size_t b = 0; b < group.bands.size(); ++b) {
            vyr_imagefile::Band& band = group.bands[b];
            const unsigned char* in =
                group.read.input.data() + reader.RowBytes() * std::size_t(band.firstRow - group.read.firstRow);
            band.pixels.resize(geometry.RowBytes() * std::size_t(band.rows));
            if (!converter.Convert(in, reader.Channels(), band.rows, band.pixels.data(), scratch)) {
                error = settings.sourceName + ": the conversion failed";
                return false;
            }
            if (!oneConvertingThread && !Encode(band, error)) return false;
            if (!settings.side) continue;
            vyr_imagefile::Band& side = group.sides[b];
            side.pixels.assign(in, in + reader.RowBytes() * std::size_t(band.rows));
            settings.side->mark(side.pixels.data(), side.rows);
            if (!oneConvertingThread && sideAligned && !EncodeSide(side, error)) return false;
        }
        // A group's decoded rows are held only while its thread converts
        // them: the groups waiting to be written hold their bands.
        if (bandsPerGroup > 1) std::vector<unsigned char>().swap(group.read.input);
        return true;
    }
    bool Encode(vyr_imagefile::Band& band, std::string& error) const {
        if (writer.EncodeBand(band, error)) return true;
        error = settings.outputName + ": " + error;
        return false;
    }
    bool EncodeSide(vyr_imagefile::Band& band, std::string& error) const {
        if (settings.side->writer->EncodeBand(band, error)) return true;
        error = settings.side->name + ": " + error;
        return false;
    }
    bool WriteSideBand(vyr_imagefile::Band& band, std::string& error) const {
        if (settings.side->writer->WriteBand(band, error)) return true;
        error = settings.side->name + ": " + error;
        return false;
    }
    // Writes a band of the side output, or gathers it until a band of the
    // side writer's height (or the image's last rows) is complete.
    bool WriteSide(vyr_imagefile::Band& band, std::string& error) const {
        if (sideAligned) return (!oneConvertingThread || EncodeSide(band, error)) && WriteSideBand(band, error);
        vyr_imagefile::Band& pending = *gathered;
        if (pending.rows == 0) {
            pending.firstRow = band.firstRow;
            pending.input.clear();
        }
        pending.input.insert(pending.input.end(), band.pixels.begin(), band.pixels.end());
        pending.rows += band.rows;
        const int sideRows = settings.side->writer->BandRows();
        const std::size_t rowBytes = reader.RowBytes();
        std::size_t taken = 0;
        while (pending.rows >= sideRows || (pending.rows > 0 && pending.firstRow + pending.rows == reader.Height())) {
            vyr_imagefile::Band out;
            out.firstRow = pending.firstRow;
            out.rows = std::min(sideRows, pending.rows);
            const auto from = pending.input.begin() + std::ptrdiff_t(taken);
            out.pixels.assign(from, from + std::ptrdiff_t(rowBytes * std::size_t(out.rows)));
            if (!EncodeSide(out, error) || !WriteSideBand(out, error)) return false;
            taken += rowBytes * std::size_t(out.rows);
            pending.firstRow += out.rows;
            pending.rows -= out.rows;
        }
        pending.input.erase(pending.input.begin(), pending.input.begin() + std::ptrdiff_t(taken));
        return true;
    }
    bool Write(BandGroup& group, std::string& error) const {
        for (std::size_t b = 0; b < group.bands.size(); ++b) {
            vyr_imagefile::Band& band = group.bands[b];
            if (oneConvertingThread && !Encode(band, error)) return false;
            if (!writer.WriteBand(band, error)) {
                error = settings.outputName + ": " + error;
                return false;
            }
            if (settings.side && !WriteSide(group.sides[b], error)) return false;
            if (settings.onRowsWritten) settings.onRowsWritten(band.rows);
        }
        return true;
    }
};

int BandCount(const vyr_imagefile::BandReader& reader, int bandRows) { return (reader.Height() + bandRows - 1) / bandRows; }

int GroupCount(const vyr_imagefile::BandReader& reader, int bandRows, int bandsPerGroup) {
    return (BandCount(reader, bandRows) + bandsPerGroup - 1) / bandsPerGroup;
}

// The groups of bands in flight, each in one slot of a ring, and where each
// stage is.
class BandRing {
public:
    enum class State { Free, Read, Converting, Converted };

    // Groups of several bands get fewer slots: the memory of a ring of them
    // stays near that of a ring of single bands.
    BandRing(const BandSteps& steps, int threads)
        : m_steps(steps), m_slots(std::size_t(threads) + (steps.bandsPerGroup > 1 ? 2 : 4)), m_bands(GroupCount(steps.reader, steps.settings.bandRows, steps.bandsPerGroup)) {}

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
        BandGroup group;
        State state = State::Free;
    };

    Slot& SlotOf(int index) { return m_slots[std::size_t(index) % m_slots.size()]; }

    void Fail(std::unique_lock<std::mutex>&, const std::string& error) {
        if (!m_failed) {
            m_error = error;
            m_steps.writer.Cancel();
            if (m_steps.settings.side) m_steps.settings.side->writer->Cancel();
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
            m_steps.Place(slot.group, i);
            const bool ok = m_steps.Read(slot.group, error);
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
            const bool ok = m_steps.Convert(slot.group, scratch, error);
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
            const bool ok = m_steps.Write(slot.group, error);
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
    int m_read = 0;     // groups read so far
    int m_claimed = 0;  // groups taken by a converting thread so far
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
    if (settings.side && (!settings.side->writer || !settings.side->mark)) {
        error = "a side output without a writer or a marking";
        return false;
    }
    // A reader that decodes on the converting threads gets groups of bands
    // of at least the rows it asks for, as long as every converting thread
    // still has a group of its own.
    const int bands = BandCount(reader, settings.bandRows);
    int bandsPerGroup = 1;
    if (settings.threads > 1 && reader.DecodeRows() > 0) {
        bandsPerGroup = (reader.DecodeRows() + settings.bandRows - 1) / settings.bandRows;
        bandsPerGroup = std::max(1, std::min(bandsPerGroup, bands / std::max(1, settings.threads)));
    }
    const int groups = GroupCount(reader, settings.bandRows, bandsPerGroup);
    // No more converting threads than groups.
    const int threads = std::max(1, std::min(settings.threads, groups));
    const int sideRows = settings.side ? settings.side->writer->BandRows() : 0;
    const bool sideAligned = sideRows <= 0 || sideRows == settings.bandRows ||
                             (sideRows >= reader.Height() && settings.bandRows >= reader.Height());
    vyr_imagefile::Band gathered;
    const BandSteps steps{reader, converter, writer, geometry, settings, bandsPerGroup, settings.threads <= 1,
                          sideAligned, &gathered};
    // An image of one group (a small page of a TIFF of many) is read,
    // converted and written here: starting threads for it would cost more
    // than the band.
    if (groups == 1) {
        BandGroup group;
        BandConverter::Scratch scratch;
        steps.Place(group, 0);
        return steps.Read(group, error) && steps.Convert(group, scratch, error) && steps.Write(group, error);
    }
    BandRing ring(steps, threads);
    return ring.Run(threads, error);
}

}  // namespace vyr_cli
