// Level descriptions written as strings in the tests, read into an element tree.
#ifndef THQ_TESTS_SERVER_LEVELDATA_LEVELXML_H
#define THQ_TESTS_SERVER_LEVELDATA_LEVELXML_H

#include "leveldata/LevelData.h"
#include "leveldata/RootElement.h"

#include <eng/Node>

#include <tinyxml.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace leveltest {

// The tree of a level description, as the level data builds it, with the world transforms
// brought up to date.
inline eng::Handle<LevelServer::RootElement> readLevel(const std::string& xml, const std::string& levelName = "lvl") {
    eng::Handle<LevelServer::RootElement> root = LevelServer::parseLevelDescription(
        levelName, reinterpret_cast<const unsigned char*>(xml.data()), xml.size());
    root->getNode()->updateGeometricState(0.0f, true);
    return root;
}

// The message of the LevelBuildException that reading the description raises, or "" (and a
// failure) when it reads.
inline std::string levelFailure(const std::string& xml) {
    try {
        readLevel(xml);
    } catch (const LevelServer::LevelBuildException& e) {
        return e.message();
    }
    ADD_FAILURE() << "the level read";
    return std::string();
}

// One XML element parsed on its own, for elements constructed directly.
class XmlElement {
public:
    explicit XmlElement(const std::string& xml) {
        m_document.Parse(xml.c_str());
        EXPECT_FALSE(m_document.Error()) << xml;
    }
    TiXmlElement* get() { return m_document.RootElement(); }

private:
    TiXmlDocument m_document;
};

} // namespace leveltest

#endif
