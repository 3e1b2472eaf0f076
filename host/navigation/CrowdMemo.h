#pragma once
// What a crowd asks of its mesh, kept by question. On a mesh that never changes under its crowd
// the same question has the same answer, and Detour's crowd asks some questions again and again
// (the fighters' walker placed again where it stood and sent on again). While a memo is armed
// (around the service's own calls into the crowd, on that thread), the crowd's question looks
// there first; the memo answers only its crowd's own query and filters as they were when it kept
// the answer. A question is a plain struct compared and hashed by its bytes (no padding in it).

#include <DetourNavMeshQuery.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>

#include "host/navigation/FilterSnapshots.h"

namespace hp {

template <class Question, class Answer>
class CrowdMemo {
    static_assert(std::has_unique_object_representations_v<Question> && sizeof(Question) % 4 == 0,
                  "questions are compared by their bytes and hashed by their 32-bit words");

public:
    CrowdMemo() = default;
    ~CrowdMemo() {
        if (s_armed == this) s_armed = nullptr;
    }
    CrowdMemo(const CrowdMemo&) = delete;
    CrowdMemo& operator=(const CrowdMemo&) = delete;

    // Forgets every answer and takes the query of a new crowd (none: nothing is kept).
    void Reset(const dtNavMeshQuery* crowdQuery) {
        _query = crowdQuery;
        if (!_entries) _entries = std::make_unique<Entry[]>(kEntries);
        for (int i = 0; i < kEntries; ++i) _entries[i].used = false;
        _filters.Clear();
        _hits = _misses = 0;
    }

    // Arms the memo for the calls into the crowd in its scope.
    class Armed {
    public:
        explicit Armed(CrowdMemo& memo) : _before(s_armed) { s_armed = &memo; }
        ~Armed() { s_armed = _before; }
        Armed(const Armed&) = delete;
        Armed& operator=(const Armed&) = delete;

    private:
        CrowdMemo* _before;
    };

    // Answers given from the memo and worked out, since the last Reset.
    uint64_t Hits() const { return _hits; }
    uint64_t Misses() const { return _misses; }

    static CrowdMemo* Current() { return s_armed; }

    // The kept answer of this question, or none.
    const Answer* Find(const dtNavMeshQuery* query, const Question& q, const dtQueryFilter* filter) {
        if (!Usable(query, filter)) return nullptr;
        const uint32_t home = Hash(q, filter);
        for (int i = 0; i < kProbes; ++i) {
            const Entry& e = _entries[(home + i) & (kEntries - 1)];
            if (!e.used) break;
            if (Same(e, q, filter)) {
                ++_hits;
                return &e.answer;
            }
        }
        ++_misses;
        return nullptr;
    }

    // Keeps the answer worked out for this question.
    void Keep(const dtNavMeshQuery* query, const Question& q, const dtQueryFilter* filter,
              const Answer& answer) {
        if (!Usable(query, filter)) return;
        const uint32_t home = Hash(q, filter);
        Entry* slot = &_entries[home & (kEntries - 1)];  // all probes taken: the first one goes
        for (int i = 0; i < kProbes; ++i) {
            Entry& e = _entries[(home + i) & (kEntries - 1)];
            if (!e.used || Same(e, q, filter)) {
                slot = &e;
                break;
            }
        }
        slot->used = true;
        slot->question = q;
        slot->filter = filter;
        slot->answer = answer;
    }

private:
    struct Entry {
        bool used = false;
        Question question{};
        const dtQueryFilter* filter = nullptr;
        Answer answer{};
    };
    static constexpr int kEntries = 256;  // a power of two
    static constexpr int kProbes = 8;

    bool Usable(const dtNavMeshQuery* query, const dtQueryFilter* filter) {
        // Only the crowd's own query (its mesh is never changed under it) and filters as they were.
        if (!_query || query != _query || !filter || !_entries) return false;
        switch (_filters.Check(filter)) {
            case FilterSnapshots::Seen::Same:
                return true;
            case FilterSnapshots::Seen::Edited:
                for (int e = 0; e < kEntries; ++e)
                    if (_entries[e].filter == filter) _entries[e].used = false;
                return true;
            case FilterSnapshots::Seen::Unknown:
                break;
        }
        return false;
    }
    static uint32_t Hash(const Question& q, const dtQueryFilter* filter) {
        uint64_t h = 1469598103934665603ull;
        uint32_t words[sizeof q / 4];
        std::memcpy(words, &q, sizeof q);
        for (uint32_t w : words) h = (h ^ w) * 1099511628211ull;
        h = (h ^ reinterpret_cast<uintptr_t>(filter)) * 1099511628211ull;
        return static_cast<uint32_t>(h ^ (h >> 32));
    }
    static bool Same(const Entry& e, const Question& q, const dtQueryFilter* filter) {
        return e.filter == filter && std::memcmp(&e.question, &q, sizeof q) == 0;
    }

    static inline thread_local CrowdMemo* s_armed = nullptr;
    const dtNavMeshQuery* _query = nullptr;
    std::unique_ptr<Entry[]> _entries;
    FilterSnapshots _filters;
    uint64_t _hits = 0, _misses = 0;
};

}  // namespace hp
