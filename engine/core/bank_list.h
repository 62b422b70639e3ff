// The keyed bank that numbered resources live in: one record per number, kept in the order
// the numbers were added. Lookups go through a hash index, so finding a number costs the
// same however large the bank grows; walking follows the order of addition.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <unordered_map>
#include <utility>

namespace quillon::core {

template <typename Record>
class BankList {
public:
    struct Node {
        std::int32_t key;
        std::unique_ptr<Record> record;
    };

    Record* Find(std::int32_t key) const {
        auto it = index_.find(key);
        return it == index_.end() ? nullptr : it->second->record.get();
    }

    // Appends a record for the key, or replaces the record of a key already present (its
    // node keeps its place). Returns the stored record.
    Record* Add(std::int32_t key, std::unique_ptr<Record> record) {
        auto it = index_.find(key);
        if (it != index_.end()) {
            it->second->record = std::move(record);
            return it->second->record.get();
        }
        nodes_.push_back(Node{key, std::move(record)});
        index_.emplace(key, std::prev(nodes_.end()));
        return nodes_.back().record.get();
    }

    // Removes the key's node and frees its record; false when the key is absent.
    bool Remove(std::int32_t key) {
        auto it = index_.find(key);
        if (it == index_.end()) return false;
        nodes_.erase(it->second);
        index_.erase(it);
        return true;
    }

    void Clear() {
        index_.clear();
        nodes_.clear();
    }

    std::size_t Count() const { return nodes_.size(); }
    bool Empty() const { return nodes_.empty(); }

    // Walking, in order of addition.
    auto begin() { return nodes_.begin(); }
    auto end() { return nodes_.end(); }
    auto begin() const { return nodes_.begin(); }
    auto end() const { return nodes_.end(); }

private:
    std::list<Node> nodes_;
    std::unordered_map<std::int32_t, typename std::list<Node>::iterator> index_;
};

}  // namespace quillon::core
