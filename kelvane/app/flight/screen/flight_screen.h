#pragma once
// FlightScreen: the state of the main flight screen (DroneScreen.qml), reached from QML
// as `Station.flight`. It hands the screen what it reads of the station (the map's area
// with its holders and the station's clock, the keyboard, the video), and decides what
// the screen's own controls show and do (flight_screen_rules.h): which view is the main
// one, the interface banners, the main menu, the three side-panel toggles.
//
// Made by the main application over the container's settings and the station's flight
// sources; either may be missing (before the services started, or in shell tests): a
// missing holder is null, which the map reads as "none", and the screen's rules then see
// no configured interface (the selection banner) and developer mode off.
//
// release(): at the start of the exit sequence, before the holders read here are
// disposed: the adapters made here go, the map's area drops its holders, the keyboard and
// the video forget their service, the flight controls centre the sticks and forget the
// actors, the tile client closes. Event loop only.
//
// Shown to QML by its own module Kelvane.FlightState, not creatable there.

#include <memory>
#include <optional>
#include <vector>

#include <QAbstractListModel>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QList>
#include <QRectF>
#include <QtQml/qqmlregistration.h>

#include "kelvane/app/aircraft_state/aircraft_stream_providers.h"
#include "kelvane/app/flight/controls/flight_controls.h"
#include "kelvane/app/flight/controls/video_frame_picture.h"
#include "kelvane/app/flight/telemetry/state/flight_readouts.h"
#include "kelvane/app/flight/screen/flight_screen_rules.h"
#include "kelvane/app/map/map_area/map_area.h"
#include "kelvane/app/map/panels/map_panels.h"
#include "kelvane/app/flight/screen/flight_sources.h"
#include "kelvane/manual_controls/key_event.h"
#include "kelvane/providers/state_container.h"

class KeyboardControlService;
class PlayerVideoController;

// The screen's keys for manual flight: the screen's focus scope alone feeds them in. While
// a text field of the screen has the focus (a fence's name) its keys type and fly nothing.
class FlightKeyboard : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The flight screen's keyboard comes with the station window.")

 public:
  explicit FlightKeyboard(KeyboardControlService* service, QObject* parent = nullptr)
      : QObject(parent), _service(service) {}

  // One key event of the screen (a QML KeyEvent's key, native scan code, text and
  // autoRepeat, press or release); returns whether it counts as handled. Without a
  // keyboard control service every event is ignored.
  Q_INVOKABLE bool keyEvent(bool press, int key, quint32 nativeScanCode, const QString& text, bool autoRepeat);
  // The screen lost the focus or is going: every key held for manual control is released.
  Q_INVOKABLE void focusLost();
  // From now on a press on the screen anywhere but on the text field of the screen that
  // holds the focus (a fence's name) gives the focus back to the screen, and with it the
  // keys to manual flight, as a desktop's text field lets them go at a click elsewhere;
  // the press itself goes on to what it lands on. A press on what is not the screen's
  // (the on-screen keyboard, a popup) leaves the focus where it is.
  Q_INVOKABLE void takeFocusBackOnPresses(QQuickItem* screen);

  void release();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void pressedAt(QPointF scenePosition);

  KeyboardControlService* _service;
  QPointer<QQuickItem> _screen;
  // Held as the QWindow it still is while ~QWindow sends its last events through the filter.
  QPointer<QWindow> _watchedWindow;
  // The key each physical key was pressed as, held while the keyboard control holds it
  // (its releases held back included).
  PressedAs _pressedAs;
};

// The live video's display surfaces: on Qt Quick's software scene graph the video view's
// own painted picture (VideoFramePicture over the player's PictureFeed: no media backend
// is loaded), on a GPU scene graph its VideoOutput's sink, fed through the player's video
// sink module. Where that sink cannot be fed (the module cannot be loaded), the view
// paints the picture there too. The newest view's surface is the one shown; a view that
// goes lets go of its surface only if it is still the one.
class FlightVideo : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The flight screen's video comes with the station window.")
  // The player's codec library did not load: the view says so instead of staying black.
  Q_PROPERTY(bool codecsMissing READ codecsMissing NOTIFY codecsMissingChanged)
  // The view keeps the aircraft's last picture while the aircraft is offline: the picture
  // is old, and the view dims it and says so. False without a picture of the present
  // source, and while the aircraft is online or not known yet.
  Q_PROPERTY(bool pictureStale READ pictureStale NOTIFY pictureStaleChanged)
  // A VideoOutput's sink could not be attached: the view paints the picture instead. Set
  // after the attach that failed returns, never before a sink was tried.
  Q_PROPERTY(bool sinkUnavailable READ sinkUnavailable NOTIFY sinkUnavailableChanged)

 public:
  // online: the aircraft-online holder (null: never known).
  explicit FlightVideo(PlayerVideoController* player, DroneOnlineProvider* online = nullptr,
                       QObject* parent = nullptr);

  bool codecsMissing() const { return _codecsMissing; }
  bool pictureStale() const { return _pictureStale; }
  bool sinkUnavailable() const { return _sinkUnavailable; }

  Q_INVOKABLE void showPicture(VideoFramePicture* picture);
  Q_INVOKABLE void hidePicture(VideoFramePicture* picture);
  // A VideoOutput's videoSink (a QVideoSink, here the QObject it is: the station does not
  // link Qt Multimedia).
  Q_INVOKABLE void attach(QObject* sink);
  Q_INVOKABLE void detach(QObject* sink);
  QObject* sink() const { return _sink; }
  VideoFramePicture* picture() const { return _picture; }

  void release();

 signals:
  void codecsMissingChanged();
  void pictureStaleChanged();
  void sinkUnavailableChanged();

 private:
  void updateStale();

  PlayerVideoController* _player;
  QPointer<DroneOnlineProvider> _online;
  QPointer<QObject> _sink;
  QPointer<VideoFramePicture> _picture;
  bool _codecsMissing = false;
  bool _pictureStale = false;
  bool _sinkUnavailable = false;
  Subscription _codecsSubscription;
  Subscription _sizeSubscription;
  QMetaObject::Connection _onlineWatch;
};

// The main menu's entries as rows, in their order on screen, with the roles `entry` (its
// MainMenuEntry, as an int, which names its item), `label` (its text in the language of
// the moment it is read) and `route` (the page it opens, never empty for an entry that is
// listed). The rows change, and the model resets, only when the entries do.
class FlightMenuEntries : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The main menu's entries come with the flight screen.")

 public:
  enum Role { EntryRole = Qt::UserRole + 1, LabelRole, RouteRole };
  struct Row {
    MainMenuEntry entry;
    QString route;
    bool operator==(const Row&) const = default;
  };

  using QAbstractListModel::QAbstractListModel;
  // The entries with developer mode as it is now.
  void update(bool developerMode);
  const std::vector<Row>& rows() const { return _rows; }

  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(_rows.size()); }
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

 private:
  std::vector<Row> _rows;
};

class FlightScreen : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The flight screen's state comes with the station window.")

  Q_PROPERTY(FlightKeyboard* keyboard READ keyboard CONSTANT)
  Q_PROPERTY(FlightVideo* video READ video CONSTANT)
  // The flight buttons, the sticks, the camera buttons and the video view's gestures.
  Q_PROPERTY(FlightControls* controls READ controls CONSTANT)
  // The geo-fence and terrain panels and the map's fence layers.
  Q_PROPERTY(mappanels::MapPanels* panels READ panels CONSTANT)

  // What the main and the inset map read.
  Q_PROPERTY(maparea::MapArea* map READ map CONSTANT)
  // The read-outs: heading strip, telemetry box and badges, notifications, telemetry panel.
  Q_PROPERTY(FlightReadouts* readouts READ readouts CONSTANT)

  // Which view fills the window; the other one is the inset.
  Q_PROPERTY(MainView mainView READ mainView NOTIFY mainViewChanged)
  // False from release() on: the screen drops its map and video, whose holders go next.
  Q_PROPERTY(bool live READ live NOTIFY changed)
  // The screen's own decisions, renewed when a watched holder changes.
  Q_PROPERTY(Banner banner READ banner NOTIFY changed)
  Q_PROPERTY(QString lostInterfaceAddress READ lostInterfaceAddress NOTIFY changed)
  Q_PROPERTY(bool developerMode READ developerMode NOTIFY changed)
  Q_PROPERTY(FlightMenuEntries* menuEntries READ menuEntries CONSTANT)
  Q_PROPERTY(bool virtualGamepad READ virtualGamepad NOTIFY changed)
  Q_PROPERTY(bool allTelemetryPanelOpen READ allTelemetryPanelOpen NOTIFY changed)
  Q_PROPERTY(bool terrainPanelOpen READ terrainPanelOpen NOTIFY changed)
  Q_PROPERTY(bool geoFencePanelOpen READ geoFencePanelOpen NOTIFY changed)

 public:
  enum class Banner { None, Selection, Lost };
  Q_ENUM(Banner)
  enum class Panel { AllTelemetry, Terrain, GeoFence };
  Q_ENUM(Panel)
  enum class MainView { Video, Map };
  Q_ENUM(MainView)

  struct Inputs {
    StateContainer* container = nullptr;  // may be null or without settings
    FlightSources sources;
    Clock& clock;
    UserReporter& reporter;
    QString tileServerOrigin;  // empty: the station's tile server
  };
  explicit FlightScreen(Inputs inputs, QObject* parent = nullptr);
  ~FlightScreen() override;

  bool live() const { return !_released; }
  FlightKeyboard* keyboard() const { return _keyboard.get(); }
  FlightVideo* video() const { return _video.get(); }
  FlightControls* controls() const { return _controls.get(); }
  mappanels::MapPanels* panels() const { return _panels.get(); }
  maparea::MapArea* map() const { return _map.get(); }
  FlightReadouts* readouts() const { return _readouts.get(); }

  // The video on a screen made anew (the first one, and each one built again when the
  // page over it closes); a tap on the inset swaps.
  MainView mainView() const { return _mainView; }
  Banner banner() const { return _banner; }
  QString lostInterfaceAddress() const { return _banner == Banner::Lost ? _configuredIp : QString(); }
  bool developerMode() const { return _developerMode; }
  FlightMenuEntries* menuEntries() const { return _menuEntries.get(); }
  bool virtualGamepad() const { return _virtualGamepad; }
  bool allTelemetryPanelOpen() const;
  bool terrainPanelOpen() const;
  bool geoFencePanelOpen() const;

  // The inset's rounded corners: the x and the width of its clip sheared by `shear` (1 or
  // -1; see cornerShearClip).
  Q_INVOKABLE double cornerClipX(double width, double height, double radius, double shear) const {
    return cornerShearClip(width, height, radius, shear).x;
  }
  Q_INVOKABLE double cornerClipWidth(double width, double height, double radius, double shear) const {
    return cornerShearClip(width, height, radius, shear).width;
  }
  // The inset was tapped: the video and the map trade places.
  Q_INVOKABLE void swapViews();
  // The screen is going (it is discarded while another page covers it): the one built
  // next opens on the video again. The change is announced on the next turn of the event
  // loop, once the going screen is gone: its views must not be made anew while it is being
  // destroyed.
  Q_INVOKABLE void screenClosed();
  // A side-panel toggle was tapped: the other two panels close, then this one toggles.
  Q_INVOKABLE void togglePanel(Panel panel);

  void release();

 signals:
  void changed();
  void mainViewChanged();

 private:
  void rebuild();
  AircraftState* aircraft() const { return live() ? _sources.aircraft : nullptr; }
  PairingState* pairing() const { return live() ? _sources.pairing : nullptr; }
  MapState* mapState() const { return live() ? _sources.map : nullptr; }
  bool hasSettings() const { return live() && _container && _container->hasSettings(); }

  StateContainer* _container;
  FlightSources _sources;
  bool _released = false;
  std::unique_ptr<FlightKeyboard> _keyboard;
  std::unique_ptr<FlightVideo> _video;
  std::unique_ptr<FlightControls> _controls;
  std::unique_ptr<mappanels::MapPanels> _panels;
  std::unique_ptr<maparea::MapTileLayerProvider> _tileLayer;
  std::shared_ptr<TileHttpClient> _http;
  std::unique_ptr<maparea::BaseMapTiles> _baseMapTiles;
  std::unique_ptr<maparea::MapArea> _map;
  std::unique_ptr<FlightReadouts> _readouts;
  std::unique_ptr<FlightMenuEntries> _menuEntries = std::make_unique<FlightMenuEntries>();
  std::vector<QMetaObject::Connection> _watches;

  MainView _mainView = MainView::Video;
  Banner _banner = Banner::Selection;
  QString _configuredIp;
  // The interface list the lost banner goes by, kept across failed polls.
  std::optional<QStringList> _knownAddresses;
  bool _developerMode = false;
  bool _virtualGamepad = false;
  // What the `changed` properties showed when last told.
  struct Shown {
    Banner banner;
    QString lostInterfaceAddress;
    bool developerMode, virtualGamepad, allTelemetryPanelOpen, terrainPanelOpen, geoFencePanelOpen;
    bool operator==(const Shown&) const = default;
  };
  std::optional<Shown> _shown;
};

// Registers Kelvane.FlightState with QML, and the modules of the areas the screen shows
// (the map, the flight controls, the read-outs); idempotent.
void registerFlightScreenTypes();
