// The line to the board, writing down what the engine types on it: what a test of a read, a
// check or a restore asserts when it says which keystrokes went, and how often.
#pragma once

#include "serial/byte_link.h"

#include <QByteArray>

#include <cstdint>

class TypedLink final : public serial::ByteLink {
public:
    // The console takes 7 bits; a test that looks for "\r200/" keeps 7, one that checks the
    // bytes of a script as sent keeps them whole.
    enum class Kept { whole_bytes, seven_bits };

    explicit TypedLink(serial::ByteLink &line, Kept kept = Kept::whole_bytes)
        : line_(line)
        , mask_(kept == Kept::seven_bits ? 0x7F : 0xFF)
    {
    }
    bool is_open() const override { return line_.is_open(); }
    int read(std::uint8_t *buffer, int max) override { return line_.read(buffer, max); }
    void write_byte(std::uint8_t byte) override
    {
        typed.append(static_cast<char>(byte & mask_));
        line_.write_byte(byte);
    }
    QByteArray typed;

private:
    serial::ByteLink &line_;
    std::uint8_t mask_;
};
