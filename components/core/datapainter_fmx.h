#pragma once

// TBaseDataPainter: what a list needs of its card painter. The list owns
// one painter.
//
// Two roads:
//  - DoPaint builds a card's objects once, when its row is added (or the
//    list rebuilds its cards): texts, pictures, the header band, the switches
//    of a search card, with the ids the row model and the card view look for;
//  - the three Draw operations paint straight onto the canvas each time a
//    vehicle row is drawn: the labelled data, the check rows, the picture.
//
// Main thread only.

#include "KTV.DataList.Defs.h"

#include <QPointF>
#include <QRectF>

class QPainter;
class TCardLayout;
class TKTVDataEntry;
class TKTVDataListModel;

class TBaseDataPainter {
public:
  virtual ~TBaseDataPainter() = default;

  // Builds the objects of ACard (empty, with its height and id set) for the
  // row ARow of the list AList (which gives the card width, theme, show
  // flags and data type).
  virtual void DoPaint(TCardLayout& ACard, TDataMode ADataMode, TViewMode AViewMode, const TKTVDataListModel& AList,
                       TKTVDataEntry& ARow, bool AEntryDeleted) = 0;
  // The labelled vehicle data, from the top-left corner of ARect.
  virtual void DrawMainData(QPainter& ACanvas, const TCardLayout& ACard, const TKTVDataListModel& AList,
                            TKTVDataEntry& ARow, const QRectF& ARect, TKTVDataListTheme AMode) = 0;
  // The check rows, from the top-left corner of ARect.
  virtual void DrawCheckData(QPainter& ACanvas, const TCardLayout& ACard, const TKTVDataListModel& AList,
                             TKTVDataEntry& ARow, const QRectF& ARect, TKTVDataListTheme AMode) = 0;
  // The ad's picture (or a placeholder) at APoint, scaled by AScale.
  virtual void DrawVehiclePicture(QPainter& ACanvas, const TCardLayout& ACard, TKTVDataEntry& ARow,
                                  TKTVDataListTheme AMode, const QPointF& APoint, double AScale) = 0;
};
