// The operations that the authored UI may bind to buttons and switches, by name.
#include "content/field_readers.h"
#include "content/model.h"
#include "level/camera_controller.h"
#include "level/slowmo_toggler.h"
#include "platform/core/game_object.h"
#include "platform/core/tween.h"
#include "platform/engine/engine.h"
#include "platform/ui/ui_widgets.h"
#include "ui/game_over_panel.h"
#include "ui/in_game_panel.h"
#include "ui/settings_popup.h"
#include "ui/toggle_element.h"
#include "ui/ui_controller.h"

namespace content {

namespace {

// Makes a handler that runs a member function without arguments on its target. The class is
// recorded beside the name because ReadBinding asks ResolveRef for exactly that class, and the
// call relies on it.
template <class C>
Handler On(std::string name, std::string type, void (C::*method)()) {
  Handler h;
  h.name = std::move(name);
  h.targetType = std::move(type);
  h.targetClass = typeid(C);
  // The static_cast checks nothing at run time, so `target` must be a live C. ReadBinding insists
  // on a target for these handlers, and Invoke returns early when the bound component is gone.
  h.call = [method](engine::Component* target, bool, engine::VirtualCamera*) { (static_cast<C*>(target)->*method)(); };
  return h;
}

template <class C>
Handler OnFlag(std::string name, std::string type, void (C::*method)(bool)) {
  // The null method pointer is only a placeholder: the call made by On is replaced two statements
  // below, before the handler can be used.
  Handler h = On<C>(std::move(name), std::move(type), nullptr);
  h.argument = Handler::Argument::Bool;
  h.call = [method](engine::Component* target, bool flag, engine::VirtualCamera*) {
    (static_cast<C*>(target)->*method)(flag);
  };
  return h;
}

// Leaves targetType empty, which is how ReadBinding recognises a handler that works without a
// target and reports one authored for it.
Handler Single(std::string name, void (*call)()) {
  Handler h;
  h.name = std::move(name);
  h.call = [call](engine::Component*, bool, engine::VirtualCamera*) { call(); };
  return h;
}

// The list is filled once, on first use, and not changed afterwards. That matters because
// FindHandler gives out pointers to its elements and a BoundCall keeps them; adding entries later
// could move the elements and leave those pointers dangling.
const std::vector<Handler>& Handlers() {
  static const std::vector<Handler> handlers = [] {
    std::vector<Handler> list{
        On<GameOverPanel>("GameOverPanel.OnSuccessButtonClicked", "GameOverPanel", &GameOverPanel::OnSuccessButtonClicked),
        On<GameOverPanel>("GameOverPanel.OnFailedButtonClicked", "GameOverPanel", &GameOverPanel::OnFailedButtonClicked),
        On<GameOverPanel>("GameOverPanel.PlayParticles", "GameOverPanel", &GameOverPanel::PlayParticles),
        On<Panels::InGamePanel>("InGamePanel.OnSettingsButtonClicked", "InGamePanel",
                                &Panels::InGamePanel::OnSettingsButtonClicked),
        On<Panels::InGamePanel>("InGamePanel.PlayParticles", "InGamePanel", &Panels::InGamePanel::PlayParticles),
        On<SettingsPopup>("SettingsPopup.OnCloseButtonClicked", "SettingsPopup", &SettingsPopup::OnCloseButtonClicked),
        OnFlag<SettingsPopup>("SettingsPopup.OnVibrationToggleChanged", "SettingsPopup",
                              &SettingsPopup::OnVibrationToggleChanged),
        OnFlag<SettingsPopup>("SettingsPopup.OnSfxToggleChanged", "SettingsPopup", &SettingsPopup::OnSfxToggleChanged),
        OnFlag<SettingsPopup>("SettingsPopup.OnMusicToggleChanged", "SettingsPopup", &SettingsPopup::OnMusicToggleChanged),
        On<ToggleElement>("ToggleElement.OnToggleClicked", "ToggleElement", &ToggleElement::OnToggleClicked),
        OnFlag<ToggleElement>("ToggleElement.Initialize", "ToggleElement", &ToggleElement::Initialize),
        OnFlag<SlowmoToggler>("SlowmoToggler.Slowmo", "SlowmoToggler", &SlowmoToggler::Slowmo),
        Single("UIController.OnLevelCompleted", [] { UIController::Instance().OnLevelCompleted(); }),
        Single("UIController.OnLevelFailed", [] { UIController::Instance().OnLevelFailed(); }),
        Single("Haptics.HeavyImpact", [] { engine::Engine::Current().Haptics().Play(engine::HapticType::HeavyImpact); }),
    };
    Handler shake;
    shake.name = "CameraController.CameraShake";
    shake.targetType = "CameraController";
    shake.targetClass = typeid(CameraController);
    // A binding may leave the target out. The call then gets null and falls back to the single
    // CameraController.
    shake.targetOptional = true;
    shake.argument = Handler::Argument::VirtualCamera;
    // `camera` is dereferenced without a test because Invoke does not call a VirtualCamera handler
    // when the camera is null. A null `target` here means that none was authored, since Invoke has
    // already returned for a bound one that has gone.
    shake.call = [](engine::Component* target, bool, engine::VirtualCamera* camera) {
      auto* controller = target != nullptr ? static_cast<CameraController*>(target) : &CameraController::Instance();
      controller->CameraShake(*camera);
    };
    list.push_back(std::move(shake));
    // Shows an image authored hidden at its colour and fades it out: a flash over the screen.
    Handler flash;
    flash.name = "Image.Flash";
    flash.targetType = "Image";
    flash.targetClass = typeid(engine::Image);
    flash.call = [](engine::Component* target, bool, engine::VirtualCamera*) {
      auto* image = static_cast<engine::Image*>(target);
      constexpr float kFlashFade = 0.4f;
      // The tween's callbacks run later, when the image may have been destroyed, so they hold this
      // reference and test it each time instead of keeping the raw pointer.
      const engine::Ref<engine::Image> ref(image);
      // A flash under way runs on: its image is shown until it has faded.
      if (image->GetGameObject().ActiveSelf()) return;
      // Must be read before the fade starts, because it is both the starting alpha and the value
      // restored at the end. If a second flash could start halfway, it would take a half-faded
      // alpha for the authored one.
      const float authored = image->Alpha();
      image->GetGameObject().SetActive(true);
      // InQuad falls slowly at first and faster towards the end. With an authored alpha of 0.8,
      // half the time leaves 0.8 * (1 - 0.25) = 0.6, and the full time leaves 0.
      engine::Tweens::To([ref] { return ref.Get() != nullptr ? ref->Alpha() : 0.0f; },
                         [ref](float alpha) {
                           if (engine::Image* i = ref.Get()) i->SetAlpha(alpha);
                         },
                         0.0f, kFlashFade, image)
          .SetEase(engine::Ease::InQuad)
          .OnComplete([ref, authored] {
            // Hides the image before restoring its alpha, so that it does not show again at full
            // strength. The next flash then finds it inactive and at its authored alpha, as the
            // first one did.
            if (engine::Image* i = ref.Get()) {
              i->GetGameObject().SetActive(false);
              i->SetAlpha(authored);
            }
          });
    };
    list.push_back(std::move(flash));
    return list;
  }();
  return handlers;
}

}  // namespace

// Compares names exactly, including case, and returns null for an unknown one. The pointer stays
// valid for the rest of the run.
const Handler* FindHandler(std::string_view name) {
  for (const Handler& h : Handlers())
    if (h.name == name) return &h;
  return nullptr;
}

namespace detail {

// Turns an authored binding into a BoundCall, or reports and gives nullopt. It stops at once only
// when the value is no object or the handler cannot be found, since the handler decides which
// target and argument are right. After that, faults are gathered in `ok`, so a bad target and a
// bad argument are reported together.
std::optional<BoundCall> ReadBinding(const Json& value, FieldContext& ctx, const std::string& at, bool eventGivesBool) {
  if (!value.is_object()) {
    ctx.TypeError(at, value, "a binding {\"handler\": ..., \"target\": ...}");
    return std::nullopt;
  }
  // An unknown key does not clear `ok`, so the rest of the binding is still read and checked.
  ReportUnknownKeys(value, at, {"handler", "target", "argument"}, ctx, "a binding");
  std::string name;
  if (!ReadRequired(value, "handler", ctx, at, name)) return std::nullopt;
  BoundCall call;
  call.handler = FindHandler(name);
  if (call.handler == nullptr) {
    ctx.Error(Child(at, "handler"), "no handler named \"" + name + "\"");
    return std::nullopt;
  }
  const Handler& h = *call.handler;
  bool ok = true;
  const auto target = value.find("target");
  if (h.targetType.empty()) {
    // Only the key's presence counts here, so even "target": null is reported. The text takes the
    // part of the name before the dot: "UIController.OnLevelFailed" gives "UIController".
    if (target != value.end()) {
      ctx.Error(Child(at, "target"), name + " runs on the single " + name.substr(0, name.find('.')) + " and takes no target");
      ok = false;
    }
  } else if (target == value.end() || target->is_null()) {
    // Null counts as absent for these handlers. When the target is optional, call.target stays
    // empty, which Invoke tells apart from a target that was bound and later destroyed.
    if (!h.targetOptional) {
      ctx.Error(Child(at, "target"), "is missing: " + name + " runs on a " + h.targetType);
      ok = false;
    }
  } else {
    TypeWant want;
    want.type = h.targetClass;
    want.label = h.targetType;
    call.target = ctx.ResolveRef(*target, Child(at, "target"), want);
    ok = call.target.has_value() && ok;
  }

  // Unlike a target, an argument of null is not treated as absent: it goes to the reader for its
  // kind, or is reported when the handler takes none.
  const auto argument = value.find("argument");
  const std::string argumentAt = Child(at, "argument");
  switch (h.argument) {
    case Handler::Argument::None:
      if (argument != value.end()) {
        ctx.Error(argumentAt, name + " takes no argument");
        ok = false;
      }
      break;
    case Handler::Argument::Bool:
      // An authored flag is stored and later wins over the event's own value. Without one, the
      // binding is accepted only if the event supplies a bool, as there would otherwise be nothing
      // to pass.
      if (argument != value.end()) {
        bool flag = false;
        if (ReadValue(*argument, ctx, argumentAt, flag))
          call.flag = flag;
        else
          ok = false;
      } else if (!eventGivesBool) {
        ctx.Error(argumentAt, "is missing: " + name + " takes true or false, and this event gives none");
        ok = false;
      }
      break;
    case Handler::Argument::VirtualCamera:
      if (argument == value.end()) {
        ctx.Error(argumentAt, "is missing: " + name + " takes a VirtualCamera");
        ok = false;
      } else {
        call.camera = ctx.ResolveRef(*argument, argumentAt, Want<engine::VirtualCamera>());
        ok = call.camera.has_value() && ok;
      }
      break;
  }
  if (!ok) return std::nullopt;
  return call;
}

// Runs a binding with references the caller has already resolved for this instance. A target or
// camera that has gone makes the event do nothing.
void Invoke(const BoundCall& call, const engine::Ref<engine::Component>& target,
            const engine::Ref<engine::VirtualCamera>& camera, std::optional<bool> eventValue) {
  engine::Component* object = target.Get();
  if (call.target && object == nullptr) return;  // the bound component is gone
  engine::VirtualCamera* cam = camera.Get();
  if (call.handler->argument == Handler::Argument::VirtualCamera && cam == nullptr) return;
  // The authored flag comes first, then the event's value, then false. With an authored false and
  // an event giving true, the handler gets false. Handlers that take no bool ignore the result.
  call.handler->call(object, call.flag.value_or(eventValue.value_or(false)), cam);
}

}  // namespace detail

}  // namespace content
