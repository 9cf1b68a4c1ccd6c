// The XML reader validating against a registered schema of the shape our
// documents have: a namespaced root, typed attributes, nested lists.
#include "foundation/xmlreader.h"
#include "tests/fuzz/support/fuzz_target.h"
#include "tests/fuzz/support/fuzz_xml.h"

namespace {

// With elementFormDefault qualified, wave and loop must be in urn:qx just as bank is. The limits
// give validation something to reject: bank without version, a ninth loop in one wave, or a root
// of 128, since xs:byte ends at 127.
const char* const FuzzBankSchema = R"(<?xml version="1.0"?>
<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema" targetNamespace="urn:qx"
           xmlns="urn:qx" elementFormDefault="qualified">
  <xs:element name="bank">
    <xs:complexType>
      <xs:sequence>
        <xs:element name="wave" minOccurs="0" maxOccurs="unbounded">
          <xs:complexType>
            <xs:sequence><xs:element name="loop" minOccurs="0" maxOccurs="8" type="xs:string"/></xs:sequence>
            <xs:attribute name="id" type="xs:int"/>
            <xs:attribute name="url" type="xs:anyURI"/>
            <xs:attribute name="root" type="xs:byte"/>
          </xs:complexType>
        </xs:element>
      </xs:sequence>
      <xs:attribute name="version" type="xs:int" use="required"/>
    </xs:complexType>
  </xs:element>
</xs:schema>)";

std::shared_ptr<KRLib::XML::Schemas> fuzzBankSchemas() {
    auto schemas = std::make_shared<KRLib::XML::Schemas>();
    // The namespace repeats the schema's targetNamespace, so change both together. The view points
    // into a string literal, which outlives every reader.
    schemas->add("bank", "urn:qx", "res://schemas/bank.xsd", KRLib::XML::Input(std::string_view(FuzzBankSchema)));
    return schemas;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Built on the first input and shared by all later ones, so the schema is not parsed again for
    // each run.
    static const std::shared_ptr<KRLib::XML::Schemas> schemas = fuzzBankSchemas();
    qxfuzz::readXml(data, size, schemas);
    return 0;
}
