#pragma once

namespace corvalind::server {

// Counts a connection's transaction() calls that are running, so that a nested call joins the outer transaction
// instead of beginning one of its own; the count goes down however the work ends.
struct TransactionDepth
{
    explicit TransactionDepth(int &d)
        : depth(d)
    {
        ++depth;
    }
    ~TransactionDepth() { --depth; }
    TransactionDepth(const TransactionDepth &) = delete;
    TransactionDepth &operator=(const TransactionDepth &) = delete;
    int &depth;
};

} // namespace corvalind::server
