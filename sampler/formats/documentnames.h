#pragma once
// The names the documents share between writer and reader: namespaces,
// versions and kinds.
#include <string>
#include <string_view>

namespace QX {

// The base of every document namespace; documents of version V of kind K
// live in schema_base_uri + V + "/" + K.
inline constexpr std::string_view schema_base_uri = "http://quillo.audio/schemas/";
// The bases under which documents were published before.
inline constexpr std::string_view earlier_schema_base_uris[] = {"http://www.quillo.audio/schemas/",
                                                                "http://quillo.audio/xml/"};
// The version part of the namespaces this writer produces.
inline constexpr std::string_view bank_version = "3.0";
// The writer's version: major * 10000 + minor * 100 + patch.
inline constexpr int writer_version = 30007;
// Documents that say they were written before this number follow older rules.
inline constexpr int current_documents = 30000;

inline constexpr std::string_view xsi_uri = "http://www.w3.org/2001/XMLSchema-instance";

namespace Kind {
inline constexpr std::string_view shared = "shared";
inline constexpr std::string_view bank = "bank";
inline constexpr std::string_view performance = "performance";
inline constexpr std::string_view program = "program";
inline constexpr std::string_view wavematrix = "wavematrix";
} // namespace Kind

// schema_base_uri + bank_version + "/", built once.
const std::string& versioned_base();
// The namespace of a kind under a base and a version ("3.0"; empty for none).
std::string document_namespace(std::string_view base, std::string_view version, std::string_view kind);

} // namespace QX
