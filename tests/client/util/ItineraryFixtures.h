// Asset-cache itineraries of the tests, also written as the seeds of the itinerary fuzz target.
#ifndef THQ_TESTS_CLIENT_UTIL_ITINERARYFIXTURES_H
#define THQ_TESTS_CLIENT_UTIL_ITINERARYFIXTURES_H

namespace itineraryfixture {

// The tests' cache: texture "plain" (a file at its key), model "packed" (a compressed container
// in "blobs/7"), texture "moved" (its file named by "short"), "plain" listed twice (the second
// would point elsewhere), texture "gone" (listed, no file), a texture in a sub-folder, entries
// that the cache skips (unknown and absent type, names and files outside the root), and the
// shapes that also count as assets: a later element of any tag after comments and text. "z" is
// true only for a value that begins with "true", "yes" or "1" in any letter case; empty is false.
const char* const FULL =
    "<?xml version=\"1.0\"?>\n"
    "<!-- the tests' asset cache -->\n"
    "<itinerary>\n"
    "  <asset name=\"plain.png\" type=\"TEXTURE\" checksum=\"0A1b\" bytes=\"5\"/>\n"
    "  <asset name=\"packed\" type=\"MODEL\" short=\"blobs/7\" z=\"TRUE\" bytes=\"123\"/>\n"
    "  <asset name=\"moved.png\" type=\"TEXTURE\" short=\"files//moved.bin\" z=\"no\"/>\n"
    "  <asset name=\"plain.png\" type=\"TEXTURE\" short=\"elsewhere.png\"/>\n"
    "  <asset name=\"gone.png\" type=\"TEXTURE\" z=\"\"/>\n"
    "  <asset name=\"deep/inner.png\" type=\"TEXTURE\" z=\"No\"/>\n"
    "  <asset name=\"odd\" type=\"texture\"/>\n"
    "  <asset name=\"untyped\"/>\n"
    "  <asset name=\"../../escape\" type=\"TEXTURE\"/>\n"
    "  <asset name=\"/etc/passwd\" type=\"SOUND\"/>\n"
    "  <asset name=\"far\" type=\"TEXTURE\" short=\"../../outside\"/>\n"
    "  <asset name=\"server\" type=\"SERVER_LEVEL\"/>\n"
    "  text between assets\n"
    "  <!-- a comment between assets -->\n"
    "  <other name=\"level.a\" type=\"CLIENT_LEVEL\" short=\"levels/a.level\" z=\"maybe\"/>\n"
    "</itinerary>\n";

// Not well-formed: the asset element is never closed.
const char* const MALFORMED = "<itinerary><asset name=\"a\" type=\"TEXTURE\"></itinerary>";

// Well-formed without the expected elements: empty caches.
const char* const NO_ASSETS = "<itinerary><file name=\"a\" type=\"TEXTURE\"/></itinerary>";
const char* const NO_ITINERARY = "<assets><asset name=\"a\" type=\"TEXTURE\"/></assets>";

const char* const ALL[] = {FULL, MALFORMED, NO_ASSETS, NO_ITINERARY};

} // namespace itineraryfixture

#endif
