#pragma once
// A text widget that shows a whole number and counts from one value to the next.
#include "platform/ui/ui_widgets.h"
#include "ui/missing_widgets.h"

class NumberAnimated final : public engine::Component {
 public:
  // The value last given, not the one on screen during a count.
  int Number() const { return _number; }
  // Counts to the value over a second, then keeps it as the number.
  void Number(int value);
  // Shows the value at once; a count still running is left to run.
  void Set(int value);

  template <class Visit>
  void Reflect(Visit&& visit) {
    visit("_numberText", _numberText);
  }

 private:
  void AnimateNumber(int value);
  void UpdateText(int value);

  engine::Ref<engine::Text> _numberText;
  int _number = 0;
  MissingWidgets _missing;
};
