/*
 * The frame lists the output devices once, when it is built, and keeps them in Cards, whose order
 * matches the combo indices. Setting reads the card, channel and volume from the widgets, and Show
 * puts a setting back into them. Load starts from what the frame currently shows. SoundCardsChange
 * shows the volume only for a card whose volume capability is above zero, and the channel choice
 * only when the capability is 2.
 */
#include "audio/editors/framesoundcard.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>

using namespace Qt::StringLiterals;

TFrameSoundCard::TFrameSoundCard(QWidget* parent) : QWidget(parent), Cards(SoundCards::List()) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    LSoundCard = new QLabel(u"Používaná zvuková karta:"_s, this);
    SoundCards = new QComboBox(this);
    SoundCards->setObjectName(u"SoundCards"_s);
    Channels = new QComboBox(this);
    Channels->setObjectName(u"Channels"_s);
    // The channel index order is both, right, left.
    Channels->addItems({u"Oba Kanály"_s, u"Pravý kanál"_s, u"Levý kanál"_s});
    LVolume = new QLabel(u"Hlasitost:"_s, this);
    VolumeControl = new QSlider(Qt::Horizontal, this);
    VolumeControl->setObjectName(u"VolumeControl"_s);
    VolumeControl->setRange(0, 65000);
    VolumeControl->setPageStep(5000);
    VolumeControl->setTickInterval(5000);
    VolumeControl->setTickPosition(QSlider::TicksBelow);
    VolumeControl->setValue(45000);
    for (QWidget* w : {static_cast<QWidget*>(LSoundCard), static_cast<QWidget*>(SoundCards),
                       static_cast<QWidget*>(Channels), static_cast<QWidget*>(LVolume),
                       static_cast<QWidget*>(VolumeControl)})
        row->addWidget(w);
    for (const TSoundCard& c : std::as_const(Cards))
        SoundCards->addItem(c.Name);
    // With no cards, every control is hidden, the label says so, and activated can never fire.
    if (Cards.isEmpty()) {
        LSoundCard->setText(u"Chybí zvuková karta!"_s);
        for (QWidget* w : {static_cast<QWidget*>(SoundCards), static_cast<QWidget*>(Channels),
                           static_cast<QWidget*>(LVolume), static_cast<QWidget*>(VolumeControl)})
            w->hide();
    } else {
        // The first card is preselected, so Setting returns a card whenever the list is not empty.
        SoundCards->setCurrentIndex(0);
        Channels->setCurrentIndex(0);
        SoundCardsChange();
    }
    connect(SoundCards, &QComboBox::activated, this, &TFrameSoundCard::SoundCardsChange);
}

std::optional<TSoundCard> TFrameSoundCard::SelectedCard() const {
    const int i = SoundCards->currentIndex();
    // An index out of range, such as -1 from an empty combo, gives no card.
    return i >= 0 && i < Cards.size() ? std::optional<TSoundCard>(Cards[i]) : std::nullopt;
}

void TFrameSoundCard::SoundCardsChange() {
    const auto card = SelectedCard();
    const int capability = card ? card->VolumeCapability : 0;
    LVolume->setVisible(capability > 0);
    VolumeControl->setVisible(capability > 0);
    Channels->setVisible(capability == 2);
}

TSoundCardSetting TFrameSoundCard::Setting() const {
    TSoundCardSetting s;
    s.Card = SelectedCard();
    s.Channel = Channels->currentIndex();
    s.Volume = VolumeControl->value();
    return s;
}

void TFrameSoundCard::Show(const TSoundCardSetting& setting) {
    // A setting without a card is ignored entirely.
    if (Cards.isEmpty() || !setting.Card)
        return;
    // Cards are matched by DeviceNumber and the last match wins; if no card matches, the previous
    // selection stays, but the channel and volume are still applied.
    for (int i = 0; i < Cards.size(); ++i)
        if (Cards[i].DeviceNumber == setting.Card->DeviceNumber)
            SoundCards->setCurrentIndex(i);
    Channels->setCurrentIndex(setting.Channel);
    VolumeControl->setValue(setting.Volume);
    SoundCardsChange();
}

void TFrameSoundCard::Load(TRegistry& key) {
    // The setting starts from what the frame shows before the key is read into it.
    TSoundCardSetting s = Setting();
    s.Load(key, Cards);
    Show(s);
}

void TFrameSoundCard::Save(TRegistry& key) const {
    Setting().Save(key);
}
