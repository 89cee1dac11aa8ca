/*
 * Collects a printed document as in-memory page surfaces and turns it into a PDF, either handed to
 * the CUPS print system or written to a file. Handle makes the drawing context on first use, and
 * the canvas draws through it. BeginDoc starts the first page, NewPage adds pages, and EndDoc or
 * Abort detaches the context. EndDoc then sends the pages through PaintPages, which draws each
 * page onto a QPrinter. NewPage, EndDoc and Abort throw EPrinter unless BeginDoc came first, and
 * setup or orientation changes are refused while printing.
 */
#include "platform/graphics/Printer.h"

#include <QDir>
#include <QGuiApplication>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTemporaryDir>
#include <cups/cups.h>
#include <cstdio>

#include "platform/graphics/GdiInternal.h"
#include "platform/graphics/QtBridge.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/Strings.h"

#include <algorithm>

// A canvas whose handle is the printer's context, made on demand through Handle, which throws
// EPrinter when no printer is chosen.
class TPrinterCanvas : public TCanvas {
public:
  explicit TPrinterCanvas(TPrinter* p) : printer_(p) {}
  void Attach(HDC dc) { AttachHandle(dc); }
  // Leaves no objects selected and no handle, so the context can be deleted after this.
  void Detach() {
    DeselectHandles();
    SetHandle(nullptr);
  }

protected:
  void CreateHandle() override { AttachHandle(printer_->Handle()); }

private:
  TPrinter* printer_;
};

namespace {
const char* kNoPrinter = "There is no default printer currently selected";
const char* kNotPrinting = "Printer is not currently printing";
} // namespace

namespace {
const char* kFilePrinter = "PDF";
} // namespace

TPrinter::TPrinter() {
  canvas_ = std::make_unique<TPrinterCanvas>(this);
  // The system's print service answers only within a graphical application.
  const bool gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
  if (gui)
    for (const QString& name : QPrinterInfo::availablePrinterNames())
      systemPrinters_.push_back(name.toStdString());
  // Without system printers, or outside a GUI application, the list is the single "PDF" entry,
  // which makes EndDoc write a file.
  printers_ = systemPrinters_;
  if (printers_.empty()) printers_.push_back(kFilePrinter);
  const std::string chosen = gui ? QPrinterInfo::defaultPrinterName().toStdString() : "";
  // index_ keeps its initial value when the default printer's name is not in the list.
  for (std::size_t i = 0; i < printers_.size(); ++i)
    if (printers_[i] == chosen) index_ = int(i);
}

// False for the "PDF" fallback entry, so EndDoc writes a file instead of submitting a job.
bool TPrinter::SystemPrinterChosen() const {
  const int i = PrinterIndex();
  return i >= 0 && std::find(systemPrinters_.begin(), systemPrinters_.end(),
                             printers_[std::size_t(i)]) != systemPrinters_.end();
}

TPrinter::~TPrinter() {
  // The canvas lets go of the context before the context is deleted.
  canvas_->Detach();
  if (dc_) DeleteDC(dc_);
}

void TPrinter::CheckPrinter() const {
  if (printers_.empty() || index_ < 0 || index_ >= int(printers_.size()))
    throw EPrinter(kNoPrinter);
}

void TPrinter::CheckPrinting() const {
  if (!printing_) throw EPrinter(kNotPrinting);
}

int TPrinter::PrinterIndex() const {
  return printers_.empty() ? -1 : index_;
}

void TPrinter::SetPrinterIndex(int index) {
  // -1 picks the first entry; any other index outside the list throws.
  if (index == -1) index = 0;
  if (index < 0 || index >= int(printers_.size())) throw EPrinter("Printer selected is not valid");
  index_ = index;
}

// Landscape swaps the physical sides: physicalWidth 2480 and physicalHeight 3508 give a landscape
// PhysWidth of 3508.
int TPrinter::PhysWidth() const {
  return orientation_ == poPortrait ? setup_.physicalWidth : setup_.physicalHeight;
}
int TPrinter::PhysHeight() const {
  return orientation_ == poPortrait ? setup_.physicalHeight : setup_.physicalWidth;
}
// The printable width is the paper less the offset on both sides, e.g. 2480 - 2 x 100 = 2280.
int TPrinter::PageWidth() const {
  return PhysWidth() - 2 * setup_.offsetX;
}
int TPrinter::PageHeight() const {
  return PhysHeight() - 2 * setup_.offsetY;
}

void TPrinter::SetCopies(int n) {
  // Counts below 1 become 1.
  copies_ = std::max(n, 1);
}

void TPrinter::SetOrientation(TPrinterOrientation o) {
  if (printing_) throw EPrinter("Cannot perform this operation while printing");
  orientation_ = o;
  ApplyCaps();
}

void TPrinter::SetSetup(const TPrinterSetup& s) {
  if (printing_) throw EPrinter("Cannot perform this operation while printing");
  setup_ = s;
  ApplyCaps();
}

// Copies the page metrics into the context's device caps. It does nothing until Handle makes the
// context, and Handle calls it then, so earlier setup changes still take effect.
void TPrinter::ApplyCaps() {
  if (!dc_) return;
  gdi::TDc* d = gdi::Dc(dc_);
  d->horzRes = PageWidth();
  d->vertRes = PageHeight();
  d->physWidth = PhysWidth();
  d->physHeight = PhysHeight();
  d->physOffX = setup_.offsetX;
  d->physOffY = setup_.offsetY;
  d->ppi = setup_.pixelsPerInch;
}

HDC TPrinter::Handle() {
  CheckPrinter();
  // The context is made once and has no surface until BeginDoc gives it one; the font's resolution
  // follows the printer's.
  if (!dc_) {
    dc_ = CreateSurfaceDC(nullptr);
    gdi::Dc(dc_)->kind = OBJ_DC;
    ApplyCaps();
    canvas_->Font()->SetPixelsPerInch(setup_.pixelsPerInch);
  }
  return dc_;
}

TCanvas* TPrinter::Canvas() {
  CheckPrinter();
  Handle();
  return canvas_.get();
}

void TPrinter::NewSurface() {
  // Each page is a white 32-bit surface of the printable size, wrapped so that it reports the
  // printer kind and resolution. The context draws on the newest page, and earlier pages stay in
  // pages_ for PaintPages.
  auto page = std::make_unique<TMemorySurface>(PageWidth(), PageHeight(), 32, 0xFFFFFF);
  // a printer page reports itself as such (device caps, technology)
  class TPage : public TSurface {
  public:
    explicit TPage(std::unique_ptr<TMemorySurface> m, int ppi) : m_(std::move(m)), ppi_(ppi) {}
    int Width() const override { return m_->Width(); }
    int Height() const override { return m_->Height(); }
    int BitsPerPixel() const override { return 32; }
    std::int64_t Stride() const override { return m_->Stride(); }
    std::uint8_t* Bits() override { return m_->Bits(); }
    TSurfaceKind Kind() const override { return TSurfaceKind::Printer; }
    int PixelsPerInch() const override { return ppi_; }

  private:
    std::unique_ptr<TMemorySurface> m_;
    int ppi_;
  };
  pages_.push_back(std::make_unique<TPage>(std::move(page), setup_.pixelsPerInch));
  SetDCSurface(dc_, pages_.back().get());
}

void TPrinter::BeginDoc() {
  CheckPrinter();
  if (printing_) throw EPrinter("Printing in progress");
  // Handle must run before NewSurface, which points the context at the new page.
  Handle();
  // The previous document's pages stay readable through Page until this point.
  pages_.clear();
  printing_ = true;
  aborted_ = false;
  pageNumber_ = 1;
  NewSurface();
}

void TPrinter::NewPage() {
  CheckPrinting();
  ++pageNumber_;
  NewSurface();
  // a new page starts with the DC's state as the platform resets it
  SelectClipRgn(dc_, nullptr);
}

void TPrinter::Abort() {
  CheckPrinting();
  // The collected pages are kept but never output.
  aborted_ = true;
  printing_ = false;
  SetDCSurface(dc_, nullptr);
}

void TPrinter::EndDoc() {
  CheckPrinting();
  printing_ = false;
  SetDCSurface(dc_, nullptr);
  // An output file name wins even when a system printer is chosen.
  if (outputFileName_.empty() && SystemPrinterChosen()) {
    PrintToSystem(printers_[std::size_t(index_)]);
    return;
  }
  std::string file = outputFileName_;
  if (file.empty()) {
    std::string name = title_.empty() ? std::string("print") : title_;
    // Path separators are replaced, so the title "a/b:c" becomes a_b_c.pdf in the temporary
    // folder.
    for (char& c : name)
      if (c == '/' || c == '\\' || c == ':') c = '_';
    file = (QDir::tempPath() + "/").toStdString() + name + ".pdf";
  }
  PrintToFile(file);
}

void TPrinter::PaintPages(QPrinter& printer) {
  printer.setDocName(QString::fromStdString(title_));
  printer.setResolution(setup_.pixelsPerInch);
  // Full page with zero margins puts the origin at the paper's corner.
  printer.setFullPage(true);
  printer.setPageMargins(QMarginsF(0, 0, 0, 0));
  // The paper size is exact, in inches (2480 / 300 ppi = 8.27). The orientation stays portrait
  // because PhysWidth and PhysHeight already swap for landscape.
  QPageSize size(QSizeF(double(PhysWidth()) / setup_.pixelsPerInch,
                        double(PhysHeight()) / setup_.pixelsPerInch),
                 QPageSize::Inch, QString(), QPageSize::ExactMatch);
  printer.setPageSize(size);
  printer.setPageOrientation(QPageLayout::Portrait);
  QPainter painter;
  if (!painter.begin(&printer)) throw EPrinter("Cannot start the print job");
  for (std::size_t i = 0; i < pages_.size(); ++i) {
    if (i > 0) printer.newPage();
    TSurface* s = pages_[i].get();
    // The QImage wraps the surface's bits without copying. Each page is drawn at the offset, which
    // reproduces the margins.
    QImage image(s->Bits(), s->Width(), s->Height(), int(s->Stride()), QImage::Format_RGB32);
    QRect target(setup_.offsetX, setup_.offsetY, s->Width(), s->Height());
    painter.drawImage(target, image);
  }
  if (!painter.end()) throw EPrinter("The print job did not finish");
}

namespace {

/// What keeps the print system's queue from taking a job now: empty when it
/// accepts jobs and runs, else why not (with the queue's own message where
/// it has one). Asked of the print system itself, so that a job is never
/// handed to a queue that would drop it or keep it unprinted.
std::string QueueRefusal(const std::string& printerName) {
  // A destination without printer-uri-supported is addressed through the local server's standard
  // queue URI.
  cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, printerName.c_str(), nullptr);
  if (dest == nullptr)
    return std::string("the print system does not know it (") + cupsLastErrorString() + ")";
  const char* known = cupsGetOption("printer-uri-supported", dest->num_options, dest->options);
  const std::string uri = known != nullptr ? known : "ipp://localhost/printers/" + printerName;
  cupsFreeDests(1, dest);

  ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
  static const char* const kAsked[] = {"printer-is-accepting-jobs", "printer-state",
                                       "printer-state-message"};
  ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 3, nullptr,
                kAsked);
  ipp_t* response = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/"); // frees the request
  auto free = ScopeExit([response] { ippDelete(response); });
  // Statuses above OK_CONFLICTING are errors; a missing response counts the same way.
  if (response == nullptr || cupsLastError() > IPP_STATUS_OK_CONFLICTING)
    return std::string("the print system does not answer for it (") + cupsLastErrorString() + ")";
  ipp_attribute_t* text = ippFindAttribute(response, "printer-state-message", IPP_TAG_TEXT);
  const char* message = text != nullptr ? ippGetString(text, 0, nullptr) : nullptr;
  auto because = [message](const std::string& what) {
    return message == nullptr || *message == 0 ? what : what + ": " + message;
  };
  // A missing attribute is not a refusal; only an explicit false or the stopped state refuses.
  ipp_attribute_t* accepting = ippFindAttribute(response, "printer-is-accepting-jobs", IPP_TAG_BOOLEAN);
  if (accepting != nullptr && !ippGetBoolean(accepting, 0)) return because("it is not accepting jobs");
  ipp_attribute_t* state = ippFindAttribute(response, "printer-state", IPP_TAG_ENUM);
  if (state != nullptr && ippGetInteger(state, 0) == IPP_PSTATE_STOPPED) return because("it is stopped");
  return {};
}

} // namespace

// The pages go to the print system as one PDF document, written to a
// temporary file first; the print system's answer to the submission is the
// job's outcome, so a queue that refuses the job raises instead of losing it.
void TPrinter::PrintToSystem(const std::string& printerName) {
  // The queue is checked before painting, so no PDF is rendered for a queue that would not take
  // it.
  const std::string refusal = QueueRefusal(printerName);
  if (!refusal.empty()) throw EPrinter("Cannot print to " + printerName + ": " + refusal);
  // The folder and the PDF in it are removed when this function returns, after cupsPrintFile2 has
  // submitted the file.
  QTemporaryDir folder;
  if (!folder.isValid()) throw EPrinter("Cannot print to " + printerName + ": no temporary folder");
  const std::string file = (folder.path() + "/job.pdf").toStdString();
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(QString::fromStdString(file));
  try {
    PaintPages(printer);
  } catch (const EPrinter&) {
    // A painting failure is raised again naming the printer.
    throw EPrinter("Cannot print to " + printerName);
  }
  cups_option_t* options = nullptr;
  // The copy count, at least 1, is the only job option.
  int count = cupsAddOption("copies", IntToStr(std::max(1, copies_)).c_str(), 0, &options);
  auto freeOptions = ScopeExit([&] { cupsFreeOptions(count, options); });
  const std::string title = title_.empty() ? std::string("print") : title_;
  const int job = cupsPrintFile2(CUPS_HTTP_DEFAULT, printerName.c_str(), file.c_str(), title.c_str(),
                                 count, options);
  // A job id of 0 means the submission failed; the print system's last error is reported.
  if (job == 0) throw EPrinter("Cannot print to " + printerName + ": " + cupsLastErrorString());
}

void TPrinter::PrintToFile(const std::string& target) {
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  // written beside the target and moved over it when complete
  const std::string file = ExpandFileName(target);
  const std::string partial = file + ".part";
  printer.setOutputFileName(QString::fromStdString(partial));
  // The partial file is deleted on every exit unless the rename below succeeded.
  auto removePartial = ScopeExit([&] { std::remove(partial.c_str()); });
  try {
    PaintPages(printer);
  } catch (const EPrinter&) {
    throw EPrinter("Cannot write the print file " + file);
  }
  // On POSIX, rename replaces an existing target file in one step.
  if (std::rename(partial.c_str(), file.c_str()) != 0)
    throw EPrinter("Cannot write the print file " + file);
  removePartial.Dismiss();
}

TSurface* TPrinter::Page(int index) const {
  // Gives null for an index outside the collected pages.
  return index >= 0 && index < int(pages_.size()) ? pages_[index].get() : nullptr;
}

namespace {
std::unique_ptr<TPrinter>& GlobalPrinter() {
  // Holds the process-wide printer.
  static std::unique_ptr<TPrinter> p;
  return p;
}
} // namespace

TPrinter* Printer() {
  // The printer is made on the first call.
  if (!GlobalPrinter()) GlobalPrinter() = std::make_unique<TPrinter>();
  return GlobalPrinter().get();
}

std::unique_ptr<TPrinter> SetPrinter(std::unique_ptr<TPrinter> printer) {
  // Hands the previous printer back to the caller; passing null makes the next Printer() call
  // create a fresh one.
  std::unique_ptr<TPrinter> old = std::move(GlobalPrinter());
  GlobalPrinter() = std::move(printer);
  return old;
}
