/*
 * Packs three bytes into four characters and unpacks them six bits at a time, using one alphabet
 * and a reverse table derived from it at compile time. The decoder accepts only what the encoder
 * would write, so each byte sequence has one valid text. Neither function keeps state between
 * calls.
 */
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Standard Base64 (RFC 4648, section 4) with padding and no line breaks: the
// form store receipts travel in, shared by the SDK, the stores and the service.
namespace tolvex::platform {

namespace base64_detail {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr int kNotInAlphabet = -1;

constexpr std::array<int, 256> decodingTable() {
  std::array<int, 256> table{};
  table.fill(kNotInAlphabet);
  for (std::size_t i = 0; i < kAlphabet.size(); ++i) table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int>(i);
  return table;
}

constexpr std::array<int, 256> kDecoding = decodingTable();

}  // namespace base64_detail

inline std::string base64Encode(std::span<const std::uint8_t> bytes) {
  std::string text;
  // Rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
  text.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t at = 0; at < bytes.size(); at += 3) {
    const std::size_t left = bytes.size() - at;
    // Absent bytes count as zero, which leaves the spare bits zero as the decoder demands.
    const std::uint32_t group = (std::uint32_t{bytes[at]} << 16) | (left > 1 ? std::uint32_t{bytes[at + 1]} << 8 : 0U) |
                                (left > 2 ? std::uint32_t{bytes[at + 2]} : 0U);
    text.push_back(base64_detail::kAlphabet[(group >> 18) & 0x3F]);
    text.push_back(base64_detail::kAlphabet[(group >> 12) & 0x3F]);
    text.push_back(left > 1 ? base64_detail::kAlphabet[(group >> 6) & 0x3F] : '=');
    text.push_back(left > 2 ? base64_detail::kAlphabet[group & 0x3F] : '=');
  }
  return text;
}

// Empty text decodes to an empty vector, not to none.
inline std::optional<std::vector<std::uint8_t>> base64Decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::size_t padding = 0;
  // Counts two at most; any other '=' stays among the digits and fails the lookup.
  if (!text.empty() && text.back() == '=') padding = text.size() >= 2 && text[text.size() - 2] == '=' ? 2 : 1;
  std::vector<std::uint8_t> bytes;
  bytes.reserve(text.size() / 4 * 3);
  const std::size_t digits = text.size() - padding;
  std::uint32_t group = 0;
  int bits = 0;
  for (std::size_t at = 0; at < digits; ++at) {
    const int value = base64_detail::kDecoding[static_cast<unsigned char>(text[at])];
    if (value == base64_detail::kNotInAlphabet) return std::nullopt;
    // Old bits are never cleared, only shifted out; the low `bits` bits are those still pending.
    // "TQ==" gives 19 * 64 + 16 = 1232, whose top eight bits are 77 and low four zero.
    group = (group << 6) | static_cast<std::uint32_t>(value);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      bytes.push_back(static_cast<std::uint8_t>((group >> bits) & 0xFF));
    }
  }
  // What the last character holds beyond the last byte must be zero.
  if ((group & ((1U << bits) - 1U)) != 0) return std::nullopt;
  return bytes;
}

}  // namespace tolvex::platform
