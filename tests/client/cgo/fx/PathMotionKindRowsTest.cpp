// The rows of the FX kind table (KindTableTest.cpp) for the trail, path and motion kinds: their
// type keys, classes, withdraw defaults and what an empty definition builds.
#include "cgo/fx/ParametricFunctionCGO.h"
#include "cgo/fx/ParametricTrailCGO.h"
#include "cgo/fx/PennantCGO.h"
#include "cgo/fx/TargetLocationOverrideCGO.h"
#include "cgo/fx/TornadoCGO.h"
#include "cgo/fx/TrailCGO.h"
#include "cgo/fx/TrajectoryACGO.h"
#include "cgo/fx/TranslationCGO.h"

#include "client/cgo/fx/support/KindTable.h"

namespace pathmotionkindrows {

using namespace GameClient;
using fxstage::KindRow;
using fxstage::kindRow;

const fxstage::KindRows rows({
    kindRow<TrailCGO>("cgo/fx/trail", "TrailCGO", WithdrawType::External, KindRow::Controller),
    kindRow<ParametricFunctionCGO>("cgo/fx/parametricFunction", "ParametricFunctionCGO", WithdrawType::Time,
                                   KindRow::Controller),
    kindRow<PiecewiseLinearFunctionCGO>("cgo/fx/piecewiseLinearFunction", "PiecewiseLinearFunctionCGO",
                                        WithdrawType::Time, KindRow::Controller),
    // Built, but without a function's path its deploy shows nothing.
    kindRow<ParametricTrailCGO>("cgo/fx/parametricTrail", "ParametricTrailCGO", WithdrawType::External,
                                KindRow::Controller),
    kindRow<PennantCGO>("cgo/fx/pennant", "PennantCGO", WithdrawType::External, KindRow::Controller),
    // Without a model there is nothing to spin.
    kindRow<TornadoCGO>("cgo/fx/tornado", "TornadoCGO", WithdrawType::External, KindRow::NotLoaded),
    kindRow<TrajectoryACGO>("cgo/fx/trajectoryA", "TrajectoryACGO", WithdrawType::External, KindRow::Controller),
    kindRow<TranslationCGO>("cgo/fx/translation", "TranslationCGO", WithdrawType::Self, KindRow::Controller),
    kindRow<TargetLocationOverrideCGO>("cgo/fx/targetLocationOverride", "TargetLocationOverrideCGO",
                                       WithdrawType::External, KindRow::Controller),
});

} // namespace pathmotionkindrows
