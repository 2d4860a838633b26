#include "util/base64.h"

#include "util/id_exceptions.h"

const char *const SUnevenSizeInEncode = "Uneven size in Encode.";
const char *const SUnevenSizeInDecodeToStream = "Uneven size in DecodeToStream.";
const char *const SInvalidCodedCharacter = "Invalid character in DecodeToStream.";

const TIdCharValues Base64CharValues{};

std::string TIdEncoder::EncodeText(std::string_view) {
    return {};
}
std::string TIdEncoder3to4::Encode(TStream &, int32_t) {
    return {};
}
void TIdEncoder3to4::EncodeGroup(uint8_t, uint8_t, uint8_t, char *) const {}
void TIdDecoder4to3::DecodeToStream(std::string_view, TStream &) {}
void TIdDecoder4to3::DecodeGroup(const char *, uint8_t *) const {}
void TIdDecoder4to3::BuildCharValues(std::string_view, TIdCharValues &) {}
TIdEncoderMIME::TIdEncoderMIME(TComponent *owner) : TIdEncoder3to4(owner) {}
