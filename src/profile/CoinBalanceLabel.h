#pragma once
// Shows the coin balance on the label of its object, kept up to date while the label is on
// screen: the main menu and the store hub say what there is to spend before a page is opened.
#include "engine/Component.h"

namespace velmora {

class CoinBalanceLabel : public engine::Component {
 public:
  void start() override;
  void update() override;

 private:
  int shown_ = -1;  // what the label says: the text is remade only when the balance moves
};

}  // namespace velmora
