#pragma once
// XML documents through the SAX reader, with every event's texts touched.
#include <cstddef>
#include <cstdint>
#include <memory>

namespace KRLib::XML {
class Schemas;
}

namespace qxfuzz {

// `schemas`: validate against these (null: no validation).
void readXml(const std::uint8_t* data, std::size_t size, const std::shared_ptr<KRLib::XML::Schemas>& schemas);

} // namespace qxfuzz
