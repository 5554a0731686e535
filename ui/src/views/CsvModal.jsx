import { csvRowLine } from '../lib/csv.js';

function RowItem({ item, tone }) {
  return <div className={`csv-record-item ${tone}`}>{csvRowLine(item.row, item.reason)}</div>;
}

function ImportDescription() {
  return (
    <div className="csv-import-desc">
      <b>格式说明：</b>首行为表头，字段顺序：<code>site, user, pass, group, note, rarity</code>。 其中{' '}
      <code>site</code>（网站/应用）、<code>user</code>、<code>pass</code> 为必填；<code>rarity</code>
      {' 填 S / A / B，留空默认 B；'}<b>相同网站 + 相同账号</b>的行将自动跳过（去重）。
    </div>
  );
}

function ImportPreview({ plan, importing, onImport }) {
  const count = plan.toImport.length;
  const skipped = plan.skipped.length;
  let label = `确认导入 ${count} 条`;
  if (importing) label = '导入中…';
  else if (count === 0) label = '无可导入条目';
  return (
    <div className="csv-preview">
      <div className="csv-preview-stat">
        将导入 <b>{count}</b> 条{skipped > 0 && <>，跳过 <b>{skipped}</b> 条</>}
      </div>
      {skipped > 0 && (
        <div className="csv-record-list">
          {plan.skipped.map((item, i) => <RowItem key={i} item={item} tone="warn" />)}
        </div>
      )}
      <button type="button" className="btn-save" disabled={importing || count === 0} onClick={onImport}>
        {label}
      </button>
    </div>
  );
}

function ImportResult({ result, onContinue }) {
  const failed = result.failed.length;
  return (
    <div className="csv-result">
      <div className={result.success > 0 ? 'csv-preview-stat ok' : 'csv-preview-stat'}>
        成功导入 <b>{result.success}</b> 条{failed > 0 && <>，失败 <b>{failed}</b> 条</>}
      </div>
      {failed > 0 && (
        <div className="csv-record-list">
          <div className="csv-record-title">失败记录：</div>
          {result.failed.map((item, i) => <RowItem key={i} item={item} tone="err" />)}
        </div>
      )}
      <button type="button" className="btn-cancel" onClick={onContinue}>继续导入</button>
    </div>
  );
}

export default function CsvModal({
  groups, chosen, onToggleGroup, canExport, exporting, message, onExport,
  fileInput, file, onChooseFile, plan, result, importing, onImport, onContinue, onClose,
}) {
  const messageCls = message.startsWith('✓') ? 'csv-msg ok' : 'csv-msg err';
  return (
    <>
      <div className="security-title">CSV 导入 / 导出</div>
      <div className="csv-section-title">导出</div>
      <div className="security-text">选择需要导出的分组（不选则导出全部条目）：</div>
      {groups.length > 0 ? (
        <div className="csv-group-grid">
          {groups.map((g) => {
            const on = chosen.includes(g);
            return (
              <label key={g} className={on ? 'csv-group-pill active' : 'csv-group-pill'}>
                <input type="checkbox" checked={on} onChange={() => onToggleGroup(g)} />
                {g}
              </label>
            );
          })}
        </div>
      ) : (
        <div className="security-text" style={{ opacity: 0.5 }}>（当前暂无分组）</div>
      )}
      <button type="button" className="btn-save" disabled={exporting || !canExport} onClick={onExport}>
        {exporting ? '导出中…' : '导出 CSV'}
      </button>
      {message !== '' && <div className={messageCls}>{message}</div>}
      <div className="csv-divider" />
      <div className="csv-section-title">导入</div>
      <ImportDescription />
      <input ref={fileInput} type="file" accept=".csv,text/csv" style={{ display: 'none' }}
        onChange={(e) => onChooseFile(e.target.files)} />
      <button type="button" className="btn-cancel csv-file-btn" onClick={() => fileInput.current?.click()}>
        {file ? `已选择：${file.name}` : '选择 CSV 文件…'}
      </button>
      {plan && !result && <ImportPreview plan={plan} importing={importing} onImport={onImport} />}
      {result && <ImportResult result={result} onContinue={onContinue} />}
      <div className="btn-row" style={{ marginTop: 8 }}>
        <button type="button" className="btn-cancel" onClick={onClose}>关闭</button>
      </div>
    </>
  );
}

/** The browser preview's stand-in for the save dialog: the text as a download. */
export function downloadTextFile(content, fileName, type) {
  const url = URL.createObjectURL(new Blob([content], { type }));
  const a = document.createElement('a');
  a.href = url;
  a.download = fileName;
  a.style.display = 'none';
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 0);
}
