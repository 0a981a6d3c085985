/*
 * Builds list bodies that point at readings held in a shared vector, and compares lists reading by
 * reading. The empty list is one shared body.
 */
#include "core/Models/SnapshotList.h"

#include <algorithm>

namespace lumetra {

SnapshotList::SnapshotList(std::vector<UsageSnapshot> readings)
    : m_body(bodyOf(std::make_shared<const std::vector<UsageSnapshot>>(std::move(readings)))) {}

std::shared_ptr<SnapshotList::Body>
SnapshotList::bodyOf(std::shared_ptr<const std::vector<UsageSnapshot>> readings) {
    auto body = std::make_shared<Body>();
    body->readings.reserve(readings->size());
    for (const auto& reading : *readings)
        body->readings.push_back(&reading);
    // The holder goes in after the addresses are taken. Moving the shared pointer leaves the
    // vector where it is, so those addresses stay valid.
    body->holders.push_back(std::move(readings));
    return body;
}

bool SnapshotList::operator==(const SnapshotList& other) const {
    return sameAs(other) || std::equal(begin(), end(), other.begin(), other.end());
}

bool SnapshotList::operator==(const std::vector<UsageSnapshot>& readings) const {
    return std::equal(begin(), end(), readings.begin(), readings.end());
}

std::shared_ptr<const SnapshotList::Body> SnapshotList::none() {
    static const auto body = std::make_shared<const Body>();
    return body;
}

} // namespace lumetra
