// Shared by the end-to-end tests of the window: the operator's clicks on the
// memory map, done as the operator does them.
#pragma once

#include "device/mem_cell.h"
#include "device/mem_map_view.h"

#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QTest>

namespace window_fixtures {

// Picks configuration `index` (0-21) in the map's chooser.
inline void choose_configuration(const device::MemMapView &map, int index)
{
    map.configuration_chooser()->setCurrentIndex(index);
    emit map.configuration_chooser()->activated(index);
}

// A click on the ROM cell in `slot`, then on the cell menu's `item`.
inline void choose_from_cell_menu(
    const device::MemMapView &map, int slot, QAction *(device::MemMapView::*item)() const)
{
    QTest::mouseClick(map.cell(slot), Qt::LeftButton);
    QVERIFY(map.cell_menu()->isVisible());
    (map.*item)()->trigger();
    map.cell_menu()->hide();
}

} // namespace window_fixtures
