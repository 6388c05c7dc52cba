// Test transforms for the cache: they convert nothing and count what the cache
// does with them (builds, Create results, Destroy and destructor calls in
// order), so that the cache's rules can be checked without an engine.
#pragma once

#include <atomic>
#include <mutex>
#include <vector>

#include "cache/ICCTransformCache.h"
#include "cache/TransformCacheFactory.h"
#include "transform/VYRColorManagementTransform.h"

namespace vyr_test {

// One log shared by all counting transforms. Counters and switches are atomics, while the event
// list and the values of the latest Create are written under the mutex because they change
// together.
struct CountingLog {
    struct Event {
        int id;
        char what;  // 'D' Destroy, '~' destructor
    };
    std::atomic<int> made{0};       // objects the factory made
    std::atomic<int> creates{0};    // Create calls
    // Makes Create return false. The call is still counted.
    std::atomic<bool> failCreate{false};
    // Makes the factory return null, as for an engine without transforms.
    std::atomic<bool> factoryGivesNothing{false};
    std::mutex mutex;
    std::vector<Event> events;
    // What the latest Create received.
    const VYRColorManagementProfile* lastSource = nullptr;
    const VYRPixelType* lastSourceType = nullptr;
    const VYRPixelType* lastDestinationType = nullptr;
    // 99 lies outside the intents 0 to 3, so a test can tell that no Create has come yet.
    uint32_t lastIntent = 99;
    VYRColorManagementAPI_ID lastEngine = API_Default;

    void Record(int id, char what) {
        std::lock_guard<std::mutex> hold(mutex);
        events.push_back({id, what});
    }
    static CountingLog& Get() {
        static CountingLog log;
        return log;
    }
    // Ids start again from 0 here. A transform that outlives the reset would record its old id in
    // the new log, so earlier ones should be gone first.
    void Reset() {
        made = 0;
        creates = 0;
        failCreate = false;
        factoryGivesNothing = false;
        std::lock_guard<std::mutex> hold(mutex);
        events.clear();
        lastSource = nullptr;
        lastSourceType = lastDestinationType = nullptr;
        lastIntent = 99;
        lastEngine = API_Default;
    }
    // Ids of the objects whose events were exactly Destroy then destructor,
    // and whether every object's events were so.
    bool EachDestroyedOnceInOrder(int expectedObjects) {
        std::lock_guard<std::mutex> hold(mutex);
        // Ids run from 0 to made - 1, so each indexes its own list. An id left over from before a
        // reset can make at() throw.
        std::vector<std::vector<char>> perObject(made.load());
        for (const Event& e : events) perObject.at(e.id).push_back(e.what);
        int destroyed = 0;
        for (const auto& seen : perObject) {
            // An object without events is still alive and does not count as destroyed.
            if (seen.empty()) continue;
            // Only Destroy followed by the destructor passes. A destructor alone, a second Destroy
            // or a lone Destroy makes the result false at once.
            if (seen != std::vector<char>{'D', '~'}) return false;
            ++destroyed;
        }
        return destroyed == expectedObjects;
    }
};

// Every conversion method just reports whether Create succeeded and leaves its arguments
// untouched.
class CountingTransform : public VYRColorManagementTransform {
public:
    // The post-increment gives the first object after a reset id 0 and raises made to 1.
    CountingTransform(VYRColorManagementAPI_ID api) : m_api(api), m_id(CountingLog::Get().made++) {}
    ~CountingTransform() override { CountingLog::Get().Record(m_id, '~'); }

    VYRColorManagementAPI_ID GetAPI_ID() const override { return m_api; }
    bool Create(const VYRColorManagementProfile* source, const VYRPixelType* sourceType,
                const VYRColorManagementProfile*, const VYRPixelType* destinationType,
                uint32_t intent) override {
        CountingLog& log = CountingLog::Get();
        log.creates++;
        {
            std::lock_guard<std::mutex> hold(log.mutex);
            log.lastSource = source;
            log.lastSourceType = sourceType;
            log.lastDestinationType = destinationType;
            log.lastIntent = intent;
            log.lastEngine = m_api;
        }
        m_ready = !log.failCreate;
        return m_ready;
    }
    bool TransformColor16(int16_t*, int16_t*, int16_t*) override { return m_ready; }
    bool TransformColor8(uint8_t*, uint8_t*, uint8_t*) override { return m_ready; }
    bool Transform(const VYRImage*, VYRImage*, void*) override { return m_ready; }
    bool IsOk() const override { return m_ready; }
    // Records each call, repeated ones too, so that a double Destroy shows up in the log. The
    // object is not ready afterwards.
    bool Destroy() override {
        CountingLog::Get().Record(m_id, 'D');
        m_ready = false;
        return true;
    }
    bool SetPixelTypes(const VYRPixelType*, const VYRPixelType*) override { return true; }
    bool Init() override { return true; }
    bool Done() override { return true; }
    bool DoTransform(const VYRImage*, VYRImage*, void*) override { return m_ready; }

    int id() const { return m_id; }

    // Has the signature of the cache's factory hook. The caller owns the new object.
    static VYRColorManagementTransform* Make(VYRColorManagementAPI_ID api) {
        if (CountingLog::Get().factoryGivesNothing) return nullptr;
        return new CountingTransform(api);
    }

private:
    VYRColorManagementAPI_ID m_api;
    int m_id;
    bool m_ready = false;
};

// Makes the cache build counting transforms for its lifetime, on a fresh log.
class ScopedCountingFactory {
public:
    // Installs the counting factory and keeps the one it replaces, then clears the log.
    ScopedCountingFactory() : m_previous(vyr_internal::SetTransformCacheFactoryForTesting(&CountingTransform::Make)) {
        CountingLog::Get().Reset();
    }
    // Puts the previous factory back, so scopes can nest. The log keeps its contents until the
    // next reset.
    ~ScopedCountingFactory() { vyr_internal::SetTransformCacheFactoryForTesting(m_previous); }
    CountingLog& log() { return CountingLog::Get(); }

private:
    vyr_internal::TransformCacheFactory m_previous;
};

}  // namespace vyr_test
