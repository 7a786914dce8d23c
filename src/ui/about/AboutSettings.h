#pragma once

// The maker's addresses and contact texts, in one place. Neutral values until
// the program has a home of its own.
namespace AboutSettings {

inline constexpr const char* kProgramName = "Zorvane Fablary";
inline constexpr const char* kAuthor = "The Zorvane Fablary authors";
inline constexpr const char* kWebSiteText = "www.example.org";
inline constexpr const char* kWebSiteURL = "https://www.example.org/";
inline constexpr const char* kDonationURL = "https://donate.example.org/";
inline constexpr const char* kSupportEmail = "support@example.org";

} // namespace AboutSettings
