#include <eng/Logger>

namespace {

eng::Logger storeMenuLogger("com.corvane.client.panels.StoreMenu", "..\\src\\cpp\\panels\\StoreMenu.cpp");

// The offer of lives made when a game is over; %02d is the number of lives.
const char* const storeLivesOfferFormat = "purchase.lives.onGameOver.%02d";

} // namespace
