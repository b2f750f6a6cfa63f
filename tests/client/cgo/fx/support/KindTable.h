// The rows of the one table test over the FX type keys: per kind, its type key, its definition
// class, the withdraw type a definition without "withdrawType" has, and what a definition with an
// empty "parameters" table builds on the stage's monster (the hero acting on it). Each kind's test
// file adds its rows with a static KindRows object:
//
//     static const fxstage::KindRows rows({
//         fxstage::kindRow<GameClient::ShapeCGO>("cgo/fx/shape", "ShapeCGO", GameClient::WithdrawType::External,
//                                                fxstage::KindRow::Controller),
//     });
//
// The table test (KindTableTest.cpp) walks every row registered in the program.
#ifndef THQ_TESTS_CLIENT_CGO_FX_SUPPORT_KINDTABLE_H
#define THQ_TESTS_CLIENT_CGO_FX_SUPPORT_KINDTABLE_H

#include "cgo/FXCGO.h"
#include "fx/WithdrawType.h"

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace fxstage {

struct KindRow {
    // What building the empty definition gives.
    enum Build {
        Controller, // a controller
        Nothing,    // an empty handle
        Failure,    // a BuilderFailure
        NotLoaded   // nothing: the definition fails to load (a resource it needs is missing)
    };
    std::string typeKey;
    std::string className;
    std::function<bool(const GameClient::FXCGOPtr&)> isClass;
    GameClient::WithdrawType::Kind withdrawDefault;
    Build emptyBuild;
};

template <class T>
KindRow kindRow(const std::string& typeKey, const std::string& className, GameClient::WithdrawType::Kind withdrawDefault,
                KindRow::Build emptyBuild) {
    return KindRow{typeKey, className,
                   [](const GameClient::FXCGOPtr& definition) { return bool(eng::dynamicHandleCast<T>(definition)); },
                   withdrawDefault, emptyBuild};
}

class KindRows {
public:
    explicit KindRows(std::initializer_list<KindRow> rows) { all().insert(all().end(), rows.begin(), rows.end()); }
    // Every row of the program, in registration order.
    static std::vector<KindRow>& all() {
        static std::vector<KindRow> rows;
        return rows;
    }
};

} // namespace fxstage

#endif
