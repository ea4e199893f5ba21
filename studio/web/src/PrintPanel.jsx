// Copies, the print button, the progress of a running print with its
// cancel button, and the result in words.

export function PrintPanel({ status, copies, onCopies, onPrint, onCancel, canPrint }) {
  const running = status && status.state === 'running';
  return (
    <section class="panel" aria-labelledby="print-heading">
      <h2 id="print-heading">Print</h2>
      <div class="field">
        <label for="copies">Copies</label>
        <input
          id="copies"
          type="number"
          min="1"
          max="99"
          value={copies}
          disabled={running}
          onChange={(e) => onCopies(Math.min(99, Math.max(1, Number(e.currentTarget.value) || 1)))}
        />
      </div>
      <div class="buttons">
        <button type="button" class="primary" onClick={onPrint} disabled={running || !canPrint}>
          Print
        </button>
        {running && (
          <button type="button" onClick={onCancel}>
            Cancel printing
          </button>
        )}
      </div>
      {status && status.state !== 'idle' && (
        <div class="print-status">
          <label for="print-progress">
            {running ? `Printing page ${status.page || 1} of ${status.pages}` : 'Last print'}
          </label>
          <progress id="print-progress" max="100" value={Math.round(status.percent)}>
            {Math.round(status.percent)}%
          </progress>
        </div>
      )}
      <p role="status" aria-live="polite" class="print-message" data-state={status ? status.state : 'idle'}>
        {status && status.state !== 'idle' ? status.message : ''}
      </p>
    </section>
  );
}
